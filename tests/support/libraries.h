#pragma once
// Shared libraries of this machine as the loader finds them, so no tests assume the library
// folder of one architecture. Under Wine the Firebird client library is the test bridge's.
#include <string>

namespace testsupport {

// The file the loader takes for a library name such as "libz.so.1"; empty when it finds none.
std::string systemLibraryPath(const std::string& name);

// A library of the system without the Services API (libz.so.1; kernel32.dll on Windows).
std::string libraryWithoutServicesApi();

// The Firebird client library, under the name the program loads by default.
std::string clientLibraryPath();

// Makes linkPath (its folder created if needed) a symbolic link to the client library, as an
// installation's fbclient.dll would be; returns linkPath, or empty when the library is missing.
// Under Wine it is a copy of the bridge's placeholder DLL, which makes Wine load the bridge.
std::string linkClientLibraryAs(const std::string& linkPath);

// Whether the client library can be handed this name (UTF-8): every character has a form in the
// code page it reads names in (Windows' ANSI code page; UTF-8 elsewhere, which has them all).
bool clientCodePageNames(const std::string& name);

} // namespace testsupport
