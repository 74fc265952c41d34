// File operations on program paths, over POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <utility>

#include "platform/error.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/posix_handles.h"

namespace platform {

namespace {

using posix::Fd;

// The process's file-creation mask, read without changing it (umask() would race other threads).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

} // namespace

void createDir(std::string_view path) noexcept {
    try {
        ::mkdir(nativePath(path).c_str(), 0777);
    } catch (...) {
    }
}

void createPrivateFile(std::string_view path) {
    const std::string file = nativePath(path);
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd) posix::throwErrno(messages::kCannotCreate + file);
}

void createFolderProtectedFile(std::string_view path) {
    const std::string file = nativePath(path);
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) posix::throwErrno(messages::kCannotCreate + file);
}

bool entryExists(std::string_view path) noexcept {
    try {
        struct stat st {};
        return ::lstat(nativePath(path).c_str(), &st) == 0;
    } catch (...) {
        return false;
    }
}

bool ownedByCurrentUser(std::string_view path) noexcept {
    try {
        struct stat st {};
        return ::lstat(nativePath(path).c_str(), &st) == 0 && st.st_uid == ::geteuid();
    } catch (...) {
        return false;
    }
}

bool isEmptyFile(std::string_view path) noexcept {
    try {
        struct stat st {};
        return ::lstat(nativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    } catch (...) {
        return false;
    }
}

bool isRegularFile(std::string_view path) noexcept {
    try {
        struct stat st {};
        return ::stat(nativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    } catch (...) {
        return false;
    }
}

void renameNoReplace(std::string_view from, std::string_view to) {
    const std::string a = nativePath(from);
    const std::string b = nativePath(to);
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) posix::throwErrno(messages::kCannotRename + a + " -> " + b);
    // A file system without the flag: a hard link refuses an existing name just the same.
    posix::checkPosix(::link(a.c_str(), b.c_str()), messages::kCannotRename + a + " -> " + b);
    ::unlink(a.c_str());
}

namespace {

// A file its user may not write is read-only, as Windows' attribute makes it: not deleted, not
// replaced. Write bits count even for root, who passes every permission check.
bool readOnly(const std::string& file, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0;
}

} // namespace

bool deleteFile(std::string_view path) noexcept {
    try {
        const std::string file = nativePath(path);
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && readOnly(file, st)) return false;
        return ::unlink(file.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

bool fileExists(std::string_view path) noexcept {
    try {
        struct stat st {};
        return ::stat(nativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    } catch (...) {
        return false;
    }
}

void listFiles(std::string_view folder, std::string_view mask, std::vector<std::string>& out) noexcept {
    try {
        // Joined as given, as FindFirstFile takes one path: the last part is the pattern.
        const std::string patternPath = nativePath(std::string(folder) + std::string(mask));
        const auto slash = patternPath.rfind('/');
        const std::string dirPath = slash == std::string::npos ? "./" : patternPath.substr(0, slash + 1);
        const std::string pattern = slash == std::string::npos ? patternPath : patternPath.substr(slash + 1);

        posix::Dir dir(::opendir(dirPath.c_str()));
        if (!dir) return;
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (!detail::wildcardMatch(name, pattern)) continue;
            bool directory = e->d_type == DT_DIR;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                // A link counts as what it leads to; a dangling link is not a folder.
                struct stat st {};
                directory = ::stat((dirPath + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (!directory) out.push_back(name);
        }
    } catch (...) {
    }
}

LocalTime lastWriteTime(std::string_view path) {
    const std::string file = nativePath(path);
    struct stat st {};
    posix::checkPosix(::stat(file.c_str(), &st), messages::kCannotReadTime + file);
    std::tm tm{};
    if (!::localtime_r(&st.st_mtime, &tm)) posix::throwErrno(messages::kCannotReadTime + file, EOVERFLOW);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<std::uint64_t> currentFileSize(std::string_view path) noexcept {
    try {
        // The inode's size, which every write updates at once.
        struct stat st {};
        if (::stat(nativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    } catch (...) {
        return std::nullopt;
    }
}

bool sameEntry(std::string_view a, std::string_view b) noexcept {
    try {
        struct stat x {}, y {};
        return ::stat(nativePath(a).c_str(), &x) == 0 && ::stat(nativePath(b).c_str(), &y) == 0 && x.st_dev == y.st_dev &&
               x.st_ino == y.st_ino;
    } catch (...) {
        return false;
    }
}

std::optional<std::int64_t> secondsSinceWritten(std::string_view path) noexcept {
    try {
        struct stat st {};
        if (::stat(nativePath(path).c_str(), &st) != 0) return std::nullopt;
        return static_cast<std::int64_t>(::time(nullptr)) - static_cast<std::int64_t>(st.st_mtime);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::uintmax_t> freeSpace(std::string_view path) noexcept {
    try {
        struct statvfs st {};
        if (::statvfs(nativePath(path).c_str(), &st) != 0) return std::nullopt;
        return static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
    } catch (...) {
        return std::nullopt;
    }
}

void replaceFile(std::string_view path, std::string_view bytes) {
    std::string target = nativePath(path);
    struct stat st {};
    bool existed = ::lstat(target.c_str(), &st) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        // Write through the link, as a plain write would, instead of replacing the link itself.
        std::unique_ptr<char, decltype(&std::free)> r(::realpath(target.c_str(), nullptr), &std::free);
        if (r) target = r.get();
        existed = ::stat(target.c_str(), &st) == 0;
    }

    // The atomic rename would replace a file that refuses writes; a read-only file stays as it is.
    if (existed && readOnly(target, st)) posix::throwErrno(messages::kCannotWrite + target, EACCES);

    std::string temp = target + ".tmp-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) posix::throwErrno(messages::kCannotWrite + target);

    int err = 0;
    const mode_t mode = existed ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd.get(), mode) != 0) err = errno;
    if (!err && existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            // best effort: only root can give a file away, and a file it cannot keep is still written
        }
    if (!err) err = posix::writeAll(fd.get(), bytes.data(), bytes.size());
    if (!err && ::fsync(fd.get()) != 0) err = errno;
    if (!fd.close() && !err) err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        posix::throwErrno(messages::kCannotWrite + target, err);
    }

    // Make the rename itself durable; the new content is already in place, so a failure here is
    // not worth reporting as a failed write.
    posix::syncFolder(posix::folderOf(target));
}

} // namespace platform
