#pragma once
// One copy of the program per user: Windows uses a named mutex, elsewhere an exclusive flock on
// <name>.lock in $XDG_RUNTIME_DIR (or a per-user folder under /tmp). The lock decides, not the file.
#include <memory>
#include <string>

namespace platform {

class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

// The lock when this process is the only holder of name; nullptr when another process holds it
// (or the lock cannot be had at all).
std::unique_ptr<InstanceLock> acquireSingleInstance(const std::string& name);

} // namespace platform
