// Drives are the system's own: program paths are already native.
#include "platform/paths.h"

#include <windows.h>

#include "platform/messages.h"
#include "platform/win_handles.h"

namespace platform {

namespace {

char lower(wchar_t c) { return static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c); }

} // namespace

// No folder stands for the drives here; the letters are real.
std::string driveRoot() { return {}; }

std::string nativePath(std::string_view path) { return std::string(path); }

std::vector<char> driveLetters() {
    std::vector<char> letters;
    const DWORD mask = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
        if (mask & (DWORD{1} << i)) letters.push_back(static_cast<char>('a' + i));
    return letters;
}

std::optional<char> currentDrive() {
    std::wstring cwd(MAX_PATH, L'\0');
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    if (n >= cwd.size()) {
        cwd.resize(n);
        n = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    }
    if (n < 2 || n >= cwd.size() || cwd[1] != L':') return std::nullopt;  // a network share has no letter
    const char letter = lower(cwd[0]);
    if (letter < 'a' || letter > 'z') return std::nullopt;
    // Only a drive of the list can be chosen.
    if (!(::GetLogicalDrives() & (DWORD{1} << (letter - 'a')))) return std::nullopt;
    return letter;
}

std::string executableDir() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0) win::throwLastError(messages::kNoProgramFolder);
        if (n < file.size()) {
            file.resize(n);
            break;
        }
        file.resize(file.size() * 2);  // cut short: a longer path than MAX_PATH
    }
    return win::narrow(file.substr(0, file.find_last_of(L"\\/") + 1));
}

void useUtf8FileNames() noexcept {}

} // namespace platform
