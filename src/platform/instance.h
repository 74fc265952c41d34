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

// Gives the embedded Firebird engine of this copy a lock folder of its own, before the client
// library loads. On POSIX the engine keeps its lock tables in files shared by every process that
// names the same folder (FIREBIRD_LOCK, else /tmp/firebird); a process that ends while a thread of
// its engine is inside one (a request given up as silent still runs there, and the process ends
// without waiting for it) can leave that table locked for every later engine on the machine. The
// engine of this program opens only files of its own (the database's copy, a restore's target, the
// trial's scratch database): it needs nobody's tables. The folder lies beside the lock file and is
// emptied first, as what is there belongs to an earlier copy (the held lock says no other runs).
// Windows: nothing (the engine's shared objects there end with the process).
void useOwnEngineLockFolder(const InstanceLock& held);

} // namespace platform
