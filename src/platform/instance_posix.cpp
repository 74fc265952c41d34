// One copy per user: an exclusive flock on <name>.lock. The kernel drops the lock when the holder
// dies, so a leftover file never blocks a new start.
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/posix_handles.h"

namespace platform {

namespace {

// Closing the last descriptor of the lock file releases the lock.
class FlockInstance final : public InstanceLock {
public:
    explicit FlockInstance(posix::Fd fd) : fd_(std::move(fd)) {}

private:
    posix::Fd fd_;
};

bool usableRuntimeDir(const char* dir) {
    if (!dir || dir[0] != '/') return false;
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0;
}

// A folder only this user controls, or empty. /tmp is shared: a folder planted there by someone
// else (or a link) could let them hold or swap the lock, so it is refused.
std::string privateTmpDir(const std::string& name) {
    const std::string dir = "/tmp/" + name + "-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
    return dir;
}

} // namespace

std::unique_ptr<InstanceLock> acquireSingleInstance(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = usableRuntimeDir(runtime) ? std::string(runtime) : privateTmpDir(name);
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
    return std::make_unique<FlockInstance>(std::move(fd));
}

} // namespace platform
