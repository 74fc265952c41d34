#include "platform/thread.h"

#include <windows.h>

namespace platform {

void lowerThreadPriority() noexcept {
    // Below normal, not background mode: that would lower the thread's disk priority too, and a
    // backup's reads and writes are its work.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace platform
