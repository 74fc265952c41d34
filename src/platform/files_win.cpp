// File operations on program paths, over the wide Windows calls.
#include "platform/files.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/copy_digest.h"
#include "platform/error.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/win_handles.h"

namespace platform {

namespace {

using win::Handle;
using win::widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(std::string_view path) { return widen(nativePath(path)); }

// Opens for reading the attributes only, following links; a folder opens too (backup semantics).
Handle openForInfo(const std::wstring& path) {
    return Handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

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

// Reads the whole file from its start, handing each piece on; false when a read (or a piece) fails.
template <class Piece>
bool readAll(HANDLE from, unsigned char* buffer, Piece piece) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) return false;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(from, buffer, static_cast<DWORD>(detail::kCopyChunk), &n, nullptr)) return false;
        if (n == 0) return true;
        if (!piece(static_cast<std::size_t>(n))) return false;
    }
}

// Reads up to n bytes at offset `at` (the handle's own position moves too): the bytes read, 0 at
// the end, -1 when the read failed.
long long readAt(HANDLE from, std::uint64_t at, unsigned char* into, std::size_t n) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (::ReadFile(from, into, static_cast<DWORD>(n), &got, &where)) return got;
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// What tells a changed file from an unchanged one between two looks at it.
struct Snapshot {
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER changed{};
    bool operator==(const Snapshot& o) const {
        return info.dwVolumeSerialNumber == o.info.dwVolumeSerialNumber && info.nFileIndexHigh == o.info.nFileIndexHigh &&
               info.nFileIndexLow == o.info.nFileIndexLow && info.nFileSizeHigh == o.info.nFileSizeHigh &&
               info.nFileSizeLow == o.info.nFileSizeLow &&
               info.ftLastWriteTime.dwLowDateTime == o.info.ftLastWriteTime.dwLowDateTime &&
               info.ftLastWriteTime.dwHighDateTime == o.info.ftLastWriteTime.dwHighDateTime &&
               changed.QuadPart == o.changed.QuadPart;
    }
};

bool snapshotOf(HANDLE h, Snapshot& s) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(h, &s.info)) return false;
    if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) s.changed = basic.ChangeTime;
    return true;
}

// One attempt: true for a whole copy of an unchanged source; false when the source changed. A
// change shows in the file's size or times, or, where those are too coarse to tell, in its bytes.
bool copyOnce(const std::string& from, const std::string& to) {
    const std::wstring wfrom = widen(from), wto = widen(to);
    // The database's server keeps it open for writing: share everything, as it does.
    const Handle in(::CreateFileW(wfrom.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) win::throwLastError(messages::kCannotCopy + from);
    Snapshot before;
    if (!snapshotOf(in.get(), before)) win::throwLastError(messages::kCannotCopy + from);
    if ((before.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(in.get()) != FILE_TYPE_DISK)
        win::throwLastError(messages::kCannotCopy + from, ERROR_INVALID_PARAMETER);

    // Whatever stands under the copy's name goes first; a link is removed, not followed.
    if (!::DeleteFileW(wto.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        win::throwLastError(messages::kCannotCopy + to);
    // The copy holds every customer record: the running user's alone.
    const auto descriptor = win::privateSecurityDescriptor();
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    Handle out(::CreateFileW(wto.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) win::throwLastError(messages::kCannotCopy + to);
    // Each half of the file read, digested and written on a thread of its own; the second half is
    // read through a handle of its own (on one handle the system would take the reads in turn),
    // which must be the same file.
    Snapshot second;
    const Handle secondHalf(::CreateFileW(wfrom.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!secondHalf || !snapshotOf(secondHalf.get(), second) || !(second == before)) {
        out.reset();
        ::DeleteFileW(wto.c_str());
        return false;  // replaced under its name meanwhile: changed
    }
    detail::TwoPartDigest copied(detail::digestSplit(
        static_cast<std::uint64_t>(before.info.nFileSizeHigh) << 32 | before.info.nFileSizeLow));
    DWORD errs[2] = {0, 0};  // of each half
    auto readPart = [&](int part, std::uint64_t at, unsigned char* into, std::size_t n) {
        const long long got = readAt(part == 0 ? in.get() : secondHalf.get(), at, into, n);
        if (got < 0) errs[part] = ::GetLastError();
        return got;
    };
    bool whole = false;
    try {
        whole = detail::readInTwoParts(copied.split, copied, readPart,
                                       [&](int part, std::uint64_t at, const unsigned char* data, std::size_t n) {
                                           errs[part] = win::writeAllAt(out.get(), data, n, at);
                                           return errs[part] == 0;
                                       });
    } catch (...) {  // no thread for the second half
        out.reset();
        ::DeleteFileW(wto.c_str());
        throw;
    }
    DWORD err = errs[0] != 0 ? errs[0] : errs[1];
    if (!whole && !err) err = ERROR_READ_FAULT;
    if (!::CloseHandle(out.release()) && !err) err = ::GetLastError();
    if (err) {
        ::DeleteFileW(wto.c_str());  // no half copy may carry the name
        win::throwLastError(messages::kCannotCopy + to, err);
    }

    // Where the times are too coarse to tell a write in place, the bytes tell it: the source is
    // read a second time and must give the same digests as the bytes copied.
    detail::snapshotCopied();
    detail::TwoPartDigest again(copied.split);
    bool reread = false;
    try {
        reread = detail::readInTwoParts(copied.split, again, readPart);
    } catch (...) {
        ::DeleteFileW(wto.c_str());
        throw;
    }
    Snapshot after;
    if (!snapshotOf(in.get(), after)) win::throwLastError(messages::kCannotCopy + from);
    // Replaced under its name meanwhile counts as changed too.
    Snapshot now;
    const Handle byName = openForInfo(wfrom);
    const bool sameName = byName && snapshotOf(byName.get(), now) &&
                          now.info.dwVolumeSerialNumber == before.info.dwVolumeSerialNumber &&
                          now.info.nFileIndexHigh == before.info.nFileIndexHigh &&
                          now.info.nFileIndexLow == before.info.nFileIndexLow;
    if (reread && again == copied && before == after && sameName) return true;
    ::DeleteFileW(wto.c_str());
    return false;
}


// Fills the buffer from the file as far as it goes; false when a read fails.
bool fill(HANDLE h, unsigned char* buffer, std::size_t& got) {
    got = 0;
    while (got < detail::kCopyChunk) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer + got, static_cast<DWORD>(detail::kCopyChunk - got), &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

} // namespace

void createDir(std::string_view path) noexcept {
    try {
        ::CreateDirectoryW(wide(path).c_str(), nullptr);
    } catch (...) {
    }
}

void copyFileSnapshot(std::string_view src, std::string_view dst, int attempts) {
    const std::string from = nativePath(src);
    const std::string to = nativePath(dst);
    for (int i = 0; i < attempts; ++i)
        if (copyOnce(from, to)) return;
    throw Error(messages::kSourceKeptChanging + from);
}

void copyFileDurably(std::string_view src, std::string_view dst, bool replace) {
    const std::string shownFrom(src), shownTo(dst);
    const std::wstring wfrom = wide(src), wto = wide(dst);
    const Handle in(::CreateFileW(wfrom.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) win::throwLastError(messages::kCannotRead + shownFrom);
    if (::GetFileType(in.get()) != FILE_TYPE_DISK)
        win::throwLastError(messages::kCannotRead + shownFrom, ERROR_INVALID_PARAMETER);

    // The copy holds every customer record: the running user's alone, as the archive is.
    const auto descriptor = win::privateSecurityDescriptor();
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    std::wstring wtemp;
    Handle out;
    DWORD err = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && err == ERROR_FILE_EXISTS; ++attempt) {
        wtemp = wto + L".tmp-" + widen(win::randomSuffix());
        out.reset(::CreateFileW(wtemp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &security, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        err = out ? 0 : ::GetLastError();
    }
    if (!out) win::throwLastError(messages::kCannotCreate + shownTo, err);
    // No file is left under the temporary name on any way out but the rename.
    struct Remove {
        const std::wstring& path;
        bool keep = false;
        ~Remove() {
            if (!keep) ::DeleteFileW(path.c_str());
        }
    } cleanup{wtemp};

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[2 * detail::kCopyChunk]);
    const bool whole = readAll(in.get(), buffer.get(), [&](std::size_t n) {
        err = win::writeAll(out.get(), buffer.get(), n);
        return err == 0;
    });
    if (!whole && err == 0) win::throwLastError(messages::kCannotRead + shownFrom);
    if (err == 0 && !::FlushFileBuffers(out.get())) err = ::GetLastError();
    if (!::CloseHandle(out.release()) && err == 0) err = ::GetLastError();
    if (err != 0) win::throwLastError(messages::kCannotWrite + shownTo, err);
    detail::durableCopyWritten(win::narrow(wtemp));

    // What the disk holds now, against the original.
    const Handle back(::CreateFileW(wtemp.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!back) win::throwLastError(messages::kCannotRead + shownTo);
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(in.get(), start, nullptr, FILE_BEGIN)) win::throwLastError(messages::kCannotRead + shownFrom);
    unsigned char* const a = buffer.get();
    unsigned char* const b = buffer.get() + detail::kCopyChunk;
    for (;;) {
        std::size_t na = 0, nb = 0;
        if (!fill(in.get(), a, na)) win::throwLastError(messages::kCannotRead + shownFrom);
        if (!fill(back.get(), b, nb)) win::throwLastError(messages::kCannotRead + shownTo);
        if (na != nb || std::memcmp(a, b, na) != 0) throw Error(messages::kCopyDiffers + shownTo);
        if (na == 0) break;
    }
    // Write-through: the rename is on disk when the call returns.
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
    const DWORD how = (replace ? DWORD{MOVEFILE_REPLACE_EXISTING} : DWORD{0}) | DWORD{MOVEFILE_WRITE_THROUGH};
    if (!::MoveFileExW(wtemp.c_str(), wto.c_str(), how))
        win::throwLastError(messages::kCannotRename + shownTo);
    cleanup.keep = true;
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
