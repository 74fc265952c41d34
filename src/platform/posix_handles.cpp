/*
 * Closes descriptors and folder streams, finds the home folder, writes whole buffers and flushes
 * folders. The write and flush functions are noexcept and hand back an errno value, which
 * throwErrno can turn into an exception. Both write functions run the same loop and differ only in
 * the system call they pass to it.
 */
#include "platform/posix_handles.h"

#include <sys/types.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/error.h"

namespace platform::posix {

void Fd::reset(int fd) noexcept {
    if (fd_ >= 0) {
        const int saved = errno;  // the caller may still be looking at the failure of an open()
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

bool Fd::close() noexcept {
    // Ownership is given up before the close, so the destructor can't close the number again even
    // when this close fails. An empty owner counts as success.
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

void DirCloser::operator()(DIR* d) const noexcept { ::closedir(d); }

std::string homeDir() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    // No HOME (started by a service manager): ask the user database.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest.
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd pw{};
    passwd* found = nullptr;
    // The strings of pw lie inside buf, so pw_dir is copied into the result before buf goes.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

void throwErrno(const std::string& what, int code) { throw Error(what + ": " + std::strerror(code), code); }

namespace {

template <class Write>
int writeLoop(const void* data, std::size_t size, Write write) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this exit, size would never shrink and the loop would not end.
        if (n == 0) return ENOSPC;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

int writeAll(int fd, const void* data, std::size_t size) noexcept {
    return writeLoop(data, size, [fd](const unsigned char* p, std::size_t n) { return ::write(fd, p, n); });
}

int writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept {
    const auto* start = static_cast<const unsigned char*>(data);
    return writeLoop(data, size, [&](const unsigned char* p, std::size_t n) {
        // p - start counts the bytes already written: with offset 100 and 30 of 50 bytes done, the
        // next call writes 20 bytes at 130.
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + static_cast<std::uint64_t>(p - start)));
    });
}

std::string folderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a" the general case below would give an empty string.
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

int syncFolder(const std::string& folder) noexcept {
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
    // errno is read into the result before dir's destructor closes the descriptor.
    return ::fsync(dir.get()) == 0 ? 0 : errno;
}

} // namespace platform::posix
