// One copy per session: a named mutex. The system closes the handle when the holder ends, so a
// copy that crashed never blocks a new start.
#include "platform/instance.h"

#include <windows.h>

#include <utility>

#include "platform/win_handles.h"

namespace platform {

namespace {

class MutexInstance final : public InstanceLock {
public:
    explicit MutexInstance(win::Handle mutex) : mutex_(std::move(mutex)) {}

private:
    win::Handle mutex_;
};

} // namespace

std::unique_ptr<InstanceLock> acquireSingleInstance(const std::string& name) {
    // Without a Global\ or Local\ prefix the name lives in the session's namespace.
    win::Handle mutex(::CreateMutexW(nullptr, FALSE, win::widen(name).c_str()));
    // Another holder: the handle is a second one to its mutex, and must not be kept.
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
    return std::make_unique<MutexInstance>(std::move(mutex));
}

void useOwnEngineLockFolder(const InstanceLock&) {}

} // namespace platform
