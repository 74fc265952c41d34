// File operations on program paths, over POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "platform/error.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Closes a descriptor once; close errors that matter are checked where they matter.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports the result, so a late write error (NFS, quota) is not lost.
    bool close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

bool write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copy_data(int from, int to) noexcept {
    static constexpr std::size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kChunk]);
    if (!buf) return false;
    for (;;) {
        const ssize_t n = ::read(from, buf.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!write_all(to, buf.get(), static_cast<std::size_t>(n))) return false;
    }
}

std::string folder_of(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// The process's file-creation mask, read without changing it (umask() would race other threads).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

[[noreturn]] void fail(int code, const std::string& what, const std::string& path) {
    throw Error(code, what + " " + path + ": " + std::strerror(code));
}

} // namespace

void create_dir(std::string_view path) noexcept {
    try {
        ::mkdir(native_path(path).c_str(), 0777);
    } catch (...) {
    }
}

bool copy_file_no_overwrite(std::string_view src, std::string_view dst) noexcept {
    try {
        const std::string from = native_path(src);
        const std::string to = native_path(dst);
        Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in) return false;
        struct stat st {};
        if (::fstat(in.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
        // O_EXCL makes "refuse when it exists" one step with the creation, so no race can clobber.
        Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!out) return false;
        if (!copy_data(in.get(), out.get()) || !out.close()) {
            out.reset();
            ::unlink(to.c_str());  // no half copy may carry the name
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool delete_file(std::string_view path) noexcept {
    try {
        return ::unlink(native_path(path).c_str()) == 0;
    } catch (...) {
        return false;
    }
}

bool file_exists(std::string_view path) noexcept {
    try {
        struct stat st {};
        return ::stat(native_path(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    } catch (...) {
        return false;
    }
}

void list_files(std::string_view folder, std::string_view mask, std::vector<std::string>& out) noexcept {
    try {
        // Joined as given, as FindFirstFile takes one path: the last part is the pattern.
        const std::string pattern_path = native_path(std::string(folder) + std::string(mask));
        const auto slash = pattern_path.rfind('/');
        const std::string dir_path = slash == std::string::npos ? "./" : pattern_path.substr(0, slash + 1);
        const std::string pattern = slash == std::string::npos ? pattern_path : pattern_path.substr(slash + 1);

        std::unique_ptr<DIR, DirCloser> dir(::opendir(dir_path.c_str()));
        if (!dir) return;
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (!detail::wildcard_match(name, pattern)) continue;
            bool directory = e->d_type == DT_DIR;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                // A link counts as what it leads to; a dangling link is not a folder.
                struct stat st {};
                directory = ::stat((dir_path + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (!directory) out.push_back(name);
        }
    } catch (...) {
    }
}

LocalTime last_write_time(std::string_view path) {
    const std::string file = native_path(path);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) fail(errno, "cannot read the time of", file);
    std::tm tm{};
    if (!::localtime_r(&st.st_mtime, &tm)) fail(EOVERFLOW, "cannot read the time of", file);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void replace_file(std::string_view path, std::string_view bytes) {
    std::string target = native_path(path);
    struct stat st {};
    bool existed = ::lstat(target.c_str(), &st) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        // Write through the link, as a plain write would, instead of replacing the link itself.
        std::unique_ptr<char, decltype(&std::free)> r(::realpath(target.c_str(), nullptr), &std::free);
        if (r) target = r.get();
        existed = ::stat(target.c_str(), &st) == 0;
    }

    std::string temp = target + ".tmp-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) fail(errno, "cannot write", target);

    int err = 0;
    const mode_t mode = existed ? (st.st_mode & 07777) : (0666 & ~current_umask());
    if (::fchmod(fd.get(), mode) != 0) err = errno;
    if (!err && existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            // best effort: only root can give a file away, and a file it cannot keep is still written
        }
    if (!err && !write_all(fd.get(), bytes.data(), bytes.size())) err = errno;
    if (!err && ::fsync(fd.get()) != 0) err = errno;
    if (!fd.close() && !err) err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        fail(err, "cannot write", target);
    }

    // Make the rename itself durable; the new content is already in place, so a failure here is
    // not worth reporting as a failed write.
    Fd dir(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir && ::fsync(dir.get()) != 0) {
        // see above
    }
}

} // namespace platform
