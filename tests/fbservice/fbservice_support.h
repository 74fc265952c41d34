#pragma once
// Helpers of the Firebird service tests.
#include <string>

namespace fbtest {

// The full path of a system library (e.g. "libz.so.1") in the usual library folders; empty if none.
std::string systemLibrary(const std::string& name);

// Makes linkPath a symbolic link to the system's Firebird client library, as an installation's
// fbclient.dll would be; returns linkPath, or empty when the client library is not installed.
std::string linkClientLibraryAs(const std::string& linkPath);

} // namespace fbtest
