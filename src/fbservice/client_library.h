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

// A file's name (a native path, UTF-8) as the client library reads names in a request: in the
// system's code page, as Firebird takes a name without isc_spb_utf8_filename, and as its clients
// before 2.5 (a store's own library may be one) know no other. On Windows that is the ANSI code
// page: throws Error (naming `what` and the path) when a character has no form there, since any
// stand-in would name another file. Elsewhere the locale's, which the program makes UTF-8 at start
// (platform::useUtf8FileNames), so the name goes as it is.
std::string clientFileName(const std::string& path, const std::string& what);

// The client library's own message text (fb_interpret's), which comes in that same code page, as
// UTF-8. A byte the code page does not map is kept as the code page's stand-in character.
std::string fromClientText(const std::string& text);

} // namespace fbservice::detail
