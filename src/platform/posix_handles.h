#pragma once
// POSIX descriptors and folder streams in owners, and the one way a failed POSIX call becomes a
// platform::Error. Internal to the POSIX files of platform and zip.
#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::posix {

// Closes its descriptor once, on every path.
class Fd {
public:
    Fd() noexcept = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) noexcept;
    // Closes now and tells whether the close succeeded (errno says why not): a late write error
    // (NFS, quota) shows only here.
    bool close() noexcept;

private:
    int fd_ = -1;
};

struct DirCloser {
    void operator()(DIR* d) const noexcept;
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Throws platform::Error "<what>: <the system's text for code>" carrying code.
[[noreturn]] void throwErrno(const std::string& what, int code = errno);

// For calls that return -1 (or another negative value) on failure: the result, or throwErrno.
template <class T>
T checkPosix(T result, const std::string& what) {
    if (result < 0) throwErrno(what);
    return result;
}

// Writes every byte, resuming after interruptions and short writes. 0 when done, else the errno
// of the failure (ENOSPC for a write that wrote nothing).
int writeAll(int fd, const void* data, std::size_t size) noexcept;
// The same at a file offset (pwrite), leaving the descriptor's own offset alone.
int writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept;

// The user's home folder: $HOME, else the user database's entry; empty when neither names one.
std::string homeDir();

// The folder part of a native file path: "." for a bare name, "/" for a file in the root.
std::string folderOf(const std::string& file);

// Flushes a folder's entries to disk, so that a rename in it lasts: 0, or the errno of opening or
// of flushing it.
int syncFolder(const std::string& folder) noexcept;

} // namespace platform::posix
