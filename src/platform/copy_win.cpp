// The copies of a file, over the wide Windows calls: the snapshot of a file that may be written
// meanwhile (the store's database), and the copy made whole or not at all (the second destination).
#include "platform/files.h"

#include <windows.h>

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
using win::openForInfo;
using win::widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(std::string_view path) { return widen(nativePath(path)); }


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

namespace detail {

// A change shows in the file's size or times, or, where those are too coarse to tell, in its bytes.
bool copySnapshotOnce(const std::string& from, const std::string& to) {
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

} // namespace detail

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

} // namespace platform
