/*
 * Windows helpers behind the rest of the platform code: an owning handle, UTF-8 to UTF-16
 * conversion, error reporting, complete writes, and small path and security utilities. Failures
 * take two routes. Functions that build a value mostly throw through throwLastError, which words
 * the code with systemMessage and narrow, while the noexcept write loops return a Windows error
 * code, 0 for success, and leave the reporting to their caller.
 */
#include "platform/win_handles.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <climits>

#include "platform/error.h"

namespace platform::win {

// Both values count as empty because Windows calls differ in how they report failure: CreateFileW
// gives INVALID_HANDLE_VALUE, many others null.
Handle::operator bool() const noexcept { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

void Handle::reset(void* h) noexcept {
    if (*this) ::CloseHandle(h_);
    h_ = h;
}

// Builds a descriptor whose access list names just the process's user. The shared pointer owns the
// memory, so it must outlive any structure that points at the descriptor.
std::shared_ptr<void> privateSecurityDescriptor() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) throwLastError("cannot read the user's token");
    const Handle owner(token);
    // This first call is expected to fail; it is made for the size it stores.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The SID is a pointer into this buffer, so the buffer must stay alive until the SID has been
    // turned into text.
    std::unique_ptr<char[]> user(new char[size]);
    if (!::GetTokenInformation(token, TokenUser, user.get(), size, &size)) throwLastError("cannot read the user's token");
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid))
        throwLastError("cannot read the user's token");
    // "P" shuts out entries inherited from the parent folder; the single "A" entry grants full
    // file access (FA) to the SID.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throwLastError("cannot make a private security descriptor");
    return std::shared_ptr<void>(descriptor, [](void* d) { ::LocalFree(d); });
}

// Strict: malformed UTF-8 throws instead of being replaced, so a damaged path can't silently name
// another file.
std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > INT_MAX) throw Error("a path or text is too long", ERROR_BUFFER_OVERFLOW);
    const int length = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (n <= 0) throwLastError("not UTF-8 text: " + std::string(utf8));
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, w.data(), n);
    return w;
}

// Lenient, unlike widen: an unpaired surrogate becomes a replacement character, and a failed
// conversion gives an empty string, which systemMessage relies on for its fallback.
std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = static_cast<int>(std::min<std::size_t>(utf16.size(), INT_MAX));
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, s.data(), n, nullptr, nullptr);
    return s;
}

unsigned long lastError() noexcept { return ::GetLastError(); }

std::string systemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text) message = narrow(std::wstring_view(text, n));
    if (text) ::LocalFree(text);
    // System messages usually end in a line break, which would split the text that throwLastError
    // composes.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "Windows error " + std::to_string(code);
    return message;
}

void throwLastError(const std::string& what, unsigned long code) {
    throw Error(what + ": " + systemMessage(code), static_cast<long>(code));
}

unsigned long writeAll(void* handle, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile counts in 32 bits, so large buffers go in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(handle, p, want, &wrote, nullptr)) return ::GetLastError();
        // A successful write of nothing would otherwise loop forever.
        if (wrote == 0) return ERROR_DISK_FULL;
        p += wrote;
        size -= wrote;
    }
    return 0;
}

unsigned long writeAllAt(void* handle, const void* data, std::size_t size, std::uint64_t offset) noexcept {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        OVERLAPPED at{};
        // The offset travels as two halves: 5 GiB (0x140000000) gives Offset 0x40000000 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(handle, p, want, &wrote, &at)) return ::GetLastError();
        if (wrote == 0) return ERROR_DISK_FULL;
        p += wrote;
        size -= wrote;
        offset += wrote;
    }
    return 0;
}

std::string folderOf(const std::string& file) {
    const auto slash = file.find_last_of("\\/");
    if (slash == std::string::npos) {
        // "c:name" lies in drive c's current folder
        return file.size() >= 2 && file[1] == ':' ? file.substr(0, 2) : std::string(".");
    }
    // A root keeps its slash: "c:\a.ini" gives "c:\", since "c:" alone would mean the drive's
    // current folder.
    if (slash == 2 && file[1] == ':') return file.substr(0, 3);
    if (slash == 0) return file.substr(0, 1);
    return file.substr(0, slash);
}

std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static volatile LONG calls = 0;
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    // The call counter varies the seed even when two calls read the same tick, and the process id
    // separates concurrent processes.
    unsigned long long seed = static_cast<unsigned long long>(counter.QuadPart) ^
                              (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                              static_cast<unsigned long long>(::InterlockedIncrement(&calls)) * 2654435761u;
    std::string s;
    for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The top byte picks the letter, as a generator of this kind has its weakest bits at the
        // bottom; 200 % 62 = 14 gives 'O'. The -1 leaves out the terminating null.
        s += letters[(seed >> 56) % (sizeof letters - 1)];
    }
    return s;
}

// Backup semantics let this open folders as well as files. Failure isn't thrown: the returned
// Handle tests false.
Handle openForInfo(const std::wstring& path) {
    return Handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace platform::win
