#include "platform/file_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/posix_handles.h"

namespace platform {

namespace {

// The names of the processes this user may look at whose open files include `file`.
std::vector<std::string> openersOf(const std::string& file) {
    std::vector<std::string> names;
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (!resolved) return names;
    const std::string target(resolved);
    std::free(resolved);
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return names;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 0 || pid == self) continue;
        const std::string fds = "/proc/" + std::string(e->d_name) + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir) continue;
        bool opened = false;
        while (const dirent* f = ::readdir(dir)) {
            char link[PATH_MAX];
            const ssize_t n = ::readlink((fds + "/" + f->d_name).c_str(), link, sizeof link - 1);
            if (n > 0 && target == std::string(link, static_cast<std::size_t>(n))) {
                opened = true;
                break;
            }
        }
        ::closedir(dir);
        if (!opened) continue;
        char comm[64] = {};
        if (FILE* c = std::fopen(("/proc/" + std::string(e->d_name) + "/comm").c_str(), "r")) {
            if (std::fgets(comm, sizeof comm, c)) {
                std::string name(comm);
                while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
                bool seen = false;
                for (const auto& known : names) seen = seen || known == name;
                if (!name.empty() && !seen) names.push_back(name);
            }
            std::fclose(c);
        }
    }
    ::closedir(proc);
    return names;
}

class Flock : public FileHold {
public:
    explicit Flock(int fd) : fd_(fd) {}
    ~Flock() override { ::close(fd_); }  // the lock goes with the descriptor

private:
    int fd_;
};

} // namespace

FileUse fileUse(std::string_view path) noexcept {
    FileUse use;
    try {
        const std::string file = nativePath(path);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) return use;
        use.inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (use.inUse) use.programs = openersOf(file);
    } catch (...) {
    }
    return use;
}

std::unique_ptr<FileHold> holdAlone(std::string_view path) {
    const std::string file = nativePath(path);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return std::make_unique<FileHold>();  // nothing to hold it by: the replacement decides
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<Flock>(fd);
}

void swapInKeepingOld(std::string_view live, std::string_view replacement, std::string_view kept,
                      const std::function<void(int step)>& afterStep) {
    const std::string a = nativePath(live), b = nativePath(replacement), k = nativePath(kept);
    const std::string folder = posix::folderOf(a);
    const std::string what = messages::kCannotSwap + b + " -> " + a;
    const auto done = [&](int step) {
        posix::syncFolder(folder);
        if (afterStep) afterStep(step);
    };
    if (entryExists(kept)) posix::throwErrno(what, EEXIST);
    // The new file's data on disk before it takes the name.
    {
        posix::Fd fd(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (!fd) posix::throwErrno(what);
        ::fsync(fd.get());
    }
    // A second name for the old file, then the new one renamed over the live name.
    if (::link(a.c_str(), k.c_str()) == 0) {
        done(1);
        if (::rename(b.c_str(), a.c_str()) != 0) {
            const int error = errno;
            ::unlink(k.c_str());
            posix::syncFolder(folder);
            posix::throwErrno(what, error);
        }
        done(2);
        return;
    }
    if (errno != EPERM && errno != EACCES && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) posix::throwErrno(what);
    // The old file may get no second name (another user's file, where hard links are protected):
    // the two names exchanged in one step, then the old one, now under the replacement's name,
    // renamed to its kept name.
    if (::renameat2(AT_FDCWD, b.c_str(), AT_FDCWD, a.c_str(), RENAME_EXCHANGE) != 0) posix::throwErrno(what);
    done(1);
    try {
        renameNoReplace(replacement, kept);
    } catch (const Error& e) {
        throw Error(messages::kKeptUnderOtherName + b + " (" + e.what() + ")", e.code());
    }
    done(2);
}

} // namespace platform
