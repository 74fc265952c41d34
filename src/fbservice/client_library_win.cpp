/*
 * Names the client libraries to try on Windows and converts text between UTF-8 and the ANSI code
 * page, going through UTF-16 both ways. File names must convert exactly or the request fails;
 * message text is converted as well as it can be.
 */
#include "fbservice/client_library.h"

#include <windows.h>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "platform/win_handles.h"

namespace fbservice::detail {

std::vector<std::string> defaultClientLibraries(bool embedded) {
    if (embedded) return {"fbembed.dll"};
    return {"fbclient.dll", "fbembed.dll"};
}

std::string clientFileName(const std::string& path, const std::string& what) {
    const UINT codePage = ::GetACP();
    // Needed as well as quick: for UTF-8 Windows rejects both the no-best-fit flag and the
    // substitution pointer used below.
    if (codePage == CP_UTF8) return path;
    const std::wstring wide = platform::win::widen(path);
    if (wide.empty()) return {};
    // No best fit: "é" must not quietly become "e", the name of another file.
    BOOL substituted = FALSE;
    const int length = static_cast<int>(wide.size());
    // Only measures. In code page 949 "한글.fdb" is 6 UTF-16 units and gives n = 8 bytes.
    const int n = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr,
                                        &substituted);
    if (n <= 0 || substituted) throw Error(messages::kNotInCodePage + what + ": " + path);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, bytes.data(), n, nullptr, &substituted);
    return bytes;
}

std::string fromClientText(const std::string& text) {
    const UINT codePage = ::GetACP();
    if (codePage == CP_UTF8 || text.empty()) return text;
    const int length = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    // Better the message unconverted than none.
    if (n <= 0) return text;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), n);
    return platform::win::narrow(wide);
}

} // namespace fbservice::detail
