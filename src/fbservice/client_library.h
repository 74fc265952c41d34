#pragma once
// What differs between platforms in reaching the Firebird client library; private to fbservice.
#include <string>
#include <vector>

// The classic ISC entry points use __stdcall on 32-bit Windows and the C convention elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define VORUN_ISC_CALL __stdcall
#else
#define VORUN_ISC_CALL
#endif

namespace fbservice::detail {

// Names tried, in order, through the system's library search when no client library is named.
std::vector<std::string> defaultClientLibraries(bool embedded);

} // namespace fbservice::detail
