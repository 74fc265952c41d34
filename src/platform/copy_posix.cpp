// The copies of a file, over POSIX calls: the snapshot of a file that may be written meanwhile (the
// store's database), and the copy made whole or not at all (the second destination).
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/copy_digest.h"
#include "platform/error.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/posix_handles.h"

namespace platform {

namespace {

using posix::Fd;

} // namespace

namespace {

// What tells a changed file from an unchanged one between two looks at it.
struct Snapshot {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    bool operator==(const Snapshot& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

Snapshot snapshotOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

using detail::TwoPartDigest;

} // namespace

namespace detail {

// A change shows in the file's size or times, or, where those are too coarse to tell, in its
// bytes: the source is read a second time and must give the same digests as the bytes copied.
// Both reads take the file's two halves side by side.
bool copySnapshotOnce(const std::string& from, const std::string& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) posix::throwErrno(messages::kCannotCopy + from);
    struct stat before {};
    posix::checkPosix(::fstat(in.get(), &before), messages::kCannotCopy + from);
    if (!S_ISREG(before.st_mode)) posix::throwErrno(messages::kCannotCopy + from, EINVAL);

    // Whatever stands under the copy's name goes first (unlink never follows a link), unless it is
    // the source itself under another name.
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0 && there.st_dev == before.st_dev && there.st_ino == before.st_ino)
        posix::throwErrno(messages::kCannotCopy + to, EEXIST);
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) posix::throwErrno(messages::kCannotCopy + to);
    const mode_t mode = before.st_mode & 0600;
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (!out) posix::throwErrno(messages::kCannotCopy + to);

    // Each half of the file read, digested and written on a thread of its own.
    TwoPartDigest copied(detail::digestSplit(static_cast<std::uint64_t>(before.st_size)));
    int errs[2] = {0, 0};  // of each half
    auto readAt = [&](int part, std::uint64_t at, unsigned char* into, std::size_t n) {
        for (;;) {
            const ssize_t got = ::pread(in.get(), into, n, static_cast<off_t>(at));
            if (got >= 0) return static_cast<long long>(got);
            if (errno != EINTR) {
                errs[part] = errno;
                return -1LL;
            }
        }
    };
    bool whole = false;
    try {
        whole = detail::readInTwoParts(copied.split, copied, readAt,
                                       [&](int part, std::uint64_t at, const unsigned char* data, std::size_t n) {
                                           errs[part] = posix::writeAllAt(out.get(), data, n, at);
                                           return errs[part] == 0;
                                       });
    } catch (...) {  // no thread for the second half
        ::unlink(to.c_str());
        throw;
    }
    int err = errs[0] != 0 ? errs[0] : errs[1];
    if (!whole && err == 0) err = EIO;
    if (!out.close() && !err) err = errno;
    if (err) {
        ::unlink(to.c_str());  // no half copy may carry the name
        posix::throwErrno(messages::kCannotCopy + to, err);
    }

    detail::snapshotCopied();
    TwoPartDigest again(copied.split);
    bool reread = false;
    try {
        reread = detail::readInTwoParts(copied.split, again, readAt);
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
    struct stat after {};
    struct stat now {};
    // Replaced under its name meanwhile counts as changed too.
    const bool unchanged = reread && again == copied && ::fstat(in.get(), &after) == 0 &&
                           snapshotOf(before) == snapshotOf(after) && ::stat(from.c_str(), &now) == 0 &&
                           now.st_ino == before.st_ino && now.st_dev == before.st_dev;
    if (unchanged) return true;
    ::unlink(to.c_str());
    return false;
}

} // namespace detail

namespace {

using detail::kCopyChunk;

// Reads the whole file from its start, handing each piece on; errno is set when it fails.
template <class Piece>
bool readAll(int fd, unsigned char* buffer, Piece piece) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, kCopyChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!piece(static_cast<std::size_t>(n))) return false;
    }
}

// Compares two open files from their starts, byte for byte; errno is set when a read fails.
enum class Same { Yes, No, ReadFailed };
Same sameBytes(int a, int b, unsigned char* bufferA, unsigned char* bufferB) {
    if (::lseek(a, 0, SEEK_SET) != 0 || ::lseek(b, 0, SEEK_SET) != 0) return Same::ReadFailed;
    const auto fill = [](int fd, unsigned char* buffer) -> ssize_t {
        std::size_t got = 0;
        while (got < kCopyChunk) {
            const ssize_t n = ::read(fd, buffer + got, kCopyChunk - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(got);
    };
    for (;;) {
        const ssize_t na = fill(a, bufferA);
        const ssize_t nb = fill(b, bufferB);
        if (na < 0 || nb < 0) return Same::ReadFailed;
        if (na != nb || std::memcmp(bufferA, bufferB, static_cast<std::size_t>(na)) != 0) return Same::No;
        if (na == 0) return Same::Yes;
    }
}

} // namespace

void copyFileDurably(std::string_view src, std::string_view dst, bool replace) {
    const std::string from = nativePath(src);
    const std::string to = nativePath(dst);
    const std::string shownFrom(src), shownTo(dst);

    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) posix::throwErrno(messages::kCannotRead + shownFrom);
    struct stat st {};
    posix::checkPosix(::fstat(in.get(), &st), messages::kCannotRead + shownFrom);
    if (!S_ISREG(st.st_mode)) posix::throwErrno(messages::kCannotRead + shownFrom, EINVAL);

    // mkostemp's six letters and digits, mode 0600: the copy holds every customer record.
    std::string temp = to + ".tmp-XXXXXX";
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out) posix::throwErrno(messages::kCannotCreate + shownTo);
    // No file is left under the temporary name on any way out but the rename.
    struct Remove {
        const std::string& path;
        bool keep = false;
        ~Remove() {
            if (!keep) ::unlink(path.c_str());
        }
    } cleanup{temp};

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[2 * kCopyChunk]);
    int err = 0;
    const bool whole = readAll(in.get(), buffer.get(), [&](std::size_t n) {
        err = posix::writeAll(out.get(), buffer.get(), n);
        return err == 0;
    });
    if (!whole && err == 0) posix::throwErrno(messages::kCannotRead + shownFrom, errno ? errno : EIO);
    if (err == 0 && ::fsync(out.get()) != 0) err = errno;
    if (!out.close() && err == 0) err = errno;
    if (err != 0) posix::throwErrno(messages::kCannotWrite + shownTo, err);
    detail::durableCopyWritten(temp);

    // What the disk holds now, against the original.
    Fd back(::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!back) posix::throwErrno(messages::kCannotRead + shownTo);
    switch (sameBytes(in.get(), back.get(), buffer.get(), buffer.get() + kCopyChunk)) {
    case Same::Yes:
        break;
    case Same::No:
        throw Error(messages::kCopyDiffers + shownTo);
    case Same::ReadFailed:
        posix::throwErrno(messages::kCannotRead + shownTo);
    }
    if (replace) {
        if (::rename(temp.c_str(), to.c_str()) != 0) posix::throwErrno(messages::kCannotRename + temp + " -> " + shownTo);
    } else {
        renameNoReplace(temp, to);
    }
    cleanup.keep = true;

    // The rename is durable once the folder is; the copy is whole under its name either way (a
    // file system that cannot flush folders, or a network share, keeps it as it may).
    posix::syncFolder(posix::folderOf(to));
}

} // namespace platform
