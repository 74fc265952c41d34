/*
 * Finds libraries through Windows' own search and takes the client library's path from the
 * environment; an empty string means nothing was found. Paths stay UTF-8 std::string between the
 * functions and turn wide only where Windows or std::filesystem takes them.
 */
#include "support/libraries.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "platform/win_handles.h"

namespace testsupport {

using platform::win::narrow;
using platform::win::widen;

std::string systemLibraryPath(const std::string& name) {
    wchar_t found[MAX_PATH + 1] = {};
    const DWORD n = ::SearchPathW(nullptr, widen(name).c_str(), nullptr, MAX_PATH + 1, found, nullptr);
    // When the buffer is too small, SearchPathW returns the size it needs instead of a length, so
    // a count above MAX_PATH is no path.
    if (n == 0 || n > MAX_PATH) return {};
    return narrow(std::wstring_view(found, n));
}

std::string libraryWithoutServicesApi() { return systemLibraryPath("kernel32.dll"); }

// The bridge's placeholder DLL, which scripts/test-windows places and names.
std::string clientLibraryPath() {
    const char* placeholder = std::getenv("VORUN_TEST_FBCLIENT");
    return placeholder ? placeholder : "";
}

std::string linkClientLibraryAs(const std::string& linkPath) {
    const std::string client = clientLibraryPath();
    if (client.empty()) return {};
    const std::filesystem::path link(std::u8string(linkPath.begin(), linkPath.end()));
    std::filesystem::create_directories(link.parent_path());
    // Without copy options an existing file at link makes this throw.
    std::filesystem::copy_file(std::filesystem::path(std::u8string(client.begin(), client.end())), link);
    return linkPath;
}

bool clientCodePageNames(const std::string& name) {
    // WideCharToMultiByte rejects a substitution flag for UTF-8, so that code page is answered
    // before the call.
    if (::GetACP() == CP_UTF8) return true;
    const std::wstring wide = widen(name);
    BOOL substituted = FALSE;
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, &substituted);
    return n > 0 && !substituted;
}

} // namespace testsupport
