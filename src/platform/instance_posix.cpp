// One copy per user: an exclusive flock on <name>.lock. The kernel drops the lock when the holder
// dies, so a leftover file never blocks a new start.
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/posix_handles.h"

namespace platform {

namespace {

// Closing the last descriptor of the lock file releases the lock.
class FlockInstance final : public InstanceLock {
public:
    FlockInstance(posix::Fd fd, std::string file) : fd_(std::move(fd)), file_(std::move(file)) {}
    const std::string& file() const { return file_; }

private:
    posix::Fd fd_;
    std::string file_;
};

bool usableRuntimeDir(const char* dir) {
    if (!dir || dir[0] != '/') return false;
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0;
}

// A folder that only this user controls: owned by the user, writable by nobody else. Another
// user who could create or replace the lock file there could stop the program from ever starting.
bool privateDir(const std::string& dir) {
    struct stat st {};
    return !dir.empty() && dir[0] == '/' && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 0022) == 0 && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Without a runtime folder: the user's own state folder ($XDG_STATE_HOME, or ~/.local/state),
// made where missing, never a folder in /tmp that anyone could have made first.
std::string stateDir(const std::string& name) {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else {
        const std::string home = posix::homeDir();
        if (home.empty()) return {};
        ::mkdir((home + "/.local").c_str(), 0700);
        base = home + "/.local/state";
    }
    ::mkdir(base.c_str(), 0700);
    const std::string dir = base + "/" + name;
    ::mkdir(dir.c_str(), 0700);
    return privateDir(dir) ? dir : std::string();
}

} // namespace

std::unique_ptr<InstanceLock> acquireSingleInstance(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = usableRuntimeDir(runtime) ? std::string(runtime) : stateDir(name);
    if (dir.empty()) return nullptr;

    const std::string file = dir + "/" + name + ".lock";
    // O_NOFOLLOW: the lock file is never a link placed to make us create or lock something else.
    posix::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return nullptr;
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return nullptr;
    return std::make_unique<FlockInstance>(std::move(fd), file);
}

void useOwnEngineLockFolder(const InstanceLock& held) {
    const auto* lock = dynamic_cast<const FlockInstance*>(&held);
    if (!lock) return;
    // "<name>.lock" -> "<name>-firebird", in the same private folder.
    const std::string& file = lock->file();
    const std::string folder = file.substr(0, file.size() - 5) + "-firebird";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (::mkdir(folder.c_str(), 0700) != 0 || !privateDir(folder)) return;
    ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
}

} // namespace platform
