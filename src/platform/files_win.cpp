// File operations on program paths, over the wide Windows calls.
#include "platform/files.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/win_handles.h"

namespace platform {

namespace {

using win::Handle;
using win::openForInfo;
using win::widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(std::string_view path) { return widen(nativePath(path)); }


bool isFileOnDisk(const std::wstring& path) {
    const Handle h = openForInfo(path);
    if (!h) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h.get(), &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           ::GetFileType(h.get()) == FILE_TYPE_DISK;
}

bool isReadOnly(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

} // namespace

void createDir(std::string_view path) noexcept {
    try {
        ::CreateDirectoryW(wide(path).c_str(), nullptr);
    } catch (...) {
    }
}

bool deleteFile(std::string_view path) noexcept {
    try {
        // Windows' own rule: a read-only file is refused, and stays.
        return ::DeleteFileW(wide(path).c_str());
    } catch (...) {
        return false;
    }
}

bool entryExists(std::string_view path) noexcept {
    try {
        // The attributes of a link are its own: it is not followed.
        return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    } catch (...) {
        return false;
    }
}

bool ownedByCurrentUser(std::string_view path) noexcept {
    try {
        // The entry itself: a link or junction is opened as what it is, not followed.
        const Handle entry(::CreateFileW(wide(path).c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!entry) return false;
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (::GetSecurityInfo(entry.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
            return false;
        const std::unique_ptr<void, decltype(&::LocalFree)> freed(descriptor, &::LocalFree);
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
        const Handle tokenOwner(token);
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        if (size == 0) return false;
        std::unique_ptr<char[]> user(new char[size]);
        if (!::GetTokenInformation(token, TokenUser, user.get(), size, &size)) return false;
        return owner && ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid);
    } catch (...) {
        return false;
    }
}

void createFolderProtectedFile(std::string_view path) {
    const std::string file = nativePath(path);
    const Handle h(::CreateFileW(widen(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) win::throwLastError(messages::kCannotCreate + file);
}

void createPrivateFile(std::string_view path) {
    const std::string file = nativePath(path);
    // Its own list, instead of what the folder would hand down.
    const auto descriptor = win::privateSecurityDescriptor();
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    // CREATE_NEW refuses whatever stands under the name, a link included.
    const Handle h(::CreateFileW(widen(file).c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!h) win::throwLastError(messages::kCannotCreate + file);
}

bool isEmptyFile(std::string_view path) noexcept {
    try {
        // The attributes of a link are its own: it is not followed, and it is no regular file.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        return ::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data) &&
               !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) &&
               data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
    } catch (...) {
        return false;
    }
}

bool isRegularFile(std::string_view path) noexcept {
    try {
        return isFileOnDisk(wide(path));
    } catch (...) {
        return false;
    }
}

void renameNoReplace(std::string_view from, std::string_view to) {
    const std::string a = nativePath(from);
    const std::string b = nativePath(to);
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
    if (!::MoveFileExW(widen(a).c_str(), widen(b).c_str(), MOVEFILE_WRITE_THROUGH))
        win::throwLastError(messages::kCannotRename + a + " -> " + b);
}

bool fileExists(std::string_view path) noexcept {
    try {
        return isFileOnDisk(wide(path));
    } catch (...) {
        return false;
    }
}

void listFiles(std::string_view folder, std::string_view mask, std::vector<std::string>& out) noexcept {
    try {
        // Joined as given, as FindFirstFile takes one path: the last part is the pattern. Every
        // name is listed and matched here, since the system's own match also takes 8.3 short
        // names ("a.zipold" is "A~1.ZIP" to it).
        const std::string patternPath = std::string(folder) + std::string(mask);
        const auto slash = patternPath.find_last_of("\\/");
        const std::string dirPath = slash == std::string::npos ? std::string() : patternPath.substr(0, slash + 1);
        const std::string pattern = slash == std::string::npos ? patternPath : patternPath.substr(slash + 1);

        WIN32_FIND_DATAW entry{};
        HANDLE find = ::FindFirstFileExW(wide(dirPath + "*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                         nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::string name = win::narrow(entry.cFileName);
            if (detail::wildcardMatch(name, pattern)) out.push_back(name);
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    } catch (...) {
    }
}

LocalTime lastWriteTime(std::string_view path) {
    const std::string file = nativePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(widen(file).c_str(), GetFileExInfoStandard, &data))
        win::throwLastError(messages::kCannotReadTime + file);
    SYSTEMTIME utc{}, local{};
    // The zone's rule for that date, as Explorer shows it.
    if (!::FileTimeToSystemTime(&data.ftLastWriteTime, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        win::throwLastError(messages::kCannotReadTime + file);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

std::optional<std::uint64_t> currentFileSize(std::string_view path) noexcept {
    try {
        // Opened for its attributes only, which no writer's sharing refuses; the size comes from
        // the open file, not from the folder's entry.
        const Handle h = openForInfo(wide(path));
        BY_HANDLE_FILE_INFORMATION info{};
        LARGE_INTEGER size{};
        if (!h || !::GetFileInformationByHandle(h.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !::GetFileSizeEx(h.get(), &size) || size.QuadPart < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(size.QuadPart);
    } catch (...) {
        return std::nullopt;
    }
}

bool sameEntry(std::string_view a, std::string_view b) noexcept {
    try {
        // A folder opens too (backup semantics), for its attributes only.
        const Handle x = openForInfo(wide(a)), y = openForInfo(wide(b));
        BY_HANDLE_FILE_INFORMATION ix{}, iy{};
        return x && y && ::GetFileInformationByHandle(x.get(), &ix) && ::GetFileInformationByHandle(y.get(), &iy) &&
               ix.dwVolumeSerialNumber == iy.dwVolumeSerialNumber && ix.nFileIndexHigh == iy.nFileIndexHigh &&
               ix.nFileIndexLow == iy.nFileIndexLow;
    } catch (...) {
        return false;
    }
}

std::optional<std::int64_t> secondsSinceWritten(std::string_view path) noexcept {
    try {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
        const auto ticks = [](const FILETIME& t) {
            return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
        };
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        const std::int64_t latest = std::max(ticks(data.ftCreationTime), ticks(data.ftLastWriteTime));
        return (ticks(now) - latest) / 10'000'000;  // FILETIME counts 100 ns
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::uintmax_t> freeSpace(std::string_view path) noexcept {
    try {
        ULARGE_INTEGER available{};
        // A folder on the drive or share is enough; the call finds its volume.
        if (!::GetDiskFreeSpaceExW(wide(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
        return static_cast<std::uintmax_t>(available.QuadPart);
    } catch (...) {
        return std::nullopt;
    }
}

void replaceFile(std::string_view path, std::string_view bytes) {
    const std::string target = nativePath(path);
    const std::wstring wtarget = widen(target);
    // Windows' own rule, said before anything is written: a read-only file is not rewritten.
    if (isReadOnly(wtarget)) win::throwLastError(messages::kCannotWrite + target, ERROR_ACCESS_DENIED);

    std::wstring wtemp;
    Handle out;
    for (unsigned attempt = 0; attempt < 100 && !out; ++attempt) {
        wtemp = wtarget + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64() + attempt);
        out.reset(::CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!out) win::throwLastError(messages::kCannotWrite + target);

    DWORD err = win::writeAll(out.get(), bytes.data(), bytes.size());
    if (!err && !::FlushFileBuffers(out.get())) err = ::GetLastError();
    if (!::CloseHandle(out.release()) && !err) err = ::GetLastError();
    if (!err && !::MoveFileExW(wtemp.c_str(), wtarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = ::GetLastError();
    if (err) {
        ::DeleteFileW(wtemp.c_str());
        win::throwLastError(messages::kCannotWrite + target, err);
    }
}

} // namespace platform
