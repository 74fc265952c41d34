// End-of-session and console requests become a set event, so the window's thread takes them as a
// close request in its own time, as a signal's byte elsewhere.
#include "platform/termination.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/win_handles.h"

namespace platform {

namespace {

// The one thing the console's handler thread touches.
std::atomic<HANDLE> consoleEvent{nullptr};

BOOL WINAPI onConsoleRequest(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (HANDLE e = consoleEvent.load()) ::SetEvent(e);
        return TRUE;
    default:
        return FALSE;  // logoff and shutdown reach a program with a window through its messages
    }
}

class WinTerminationRequests : public TerminationRequests {
public:
    WinTerminationRequests() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (!event_) win::throwLastError("cannot make the termination event");
        consoleEvent = event_.get();
        ::SetConsoleCtrlHandler(onConsoleRequest, TRUE);  // fails harmlessly without a console
    }

    ~WinTerminationRequests() override {
        ::SetConsoleCtrlHandler(onConsoleRequest, FALSE);
        consoleEvent = nullptr;
    }

    int fd() const override { return -1; }
    void* event() const override { return event_.get(); }
    void drain() override { ::ResetEvent(event_.get()); }
    void post() noexcept override { ::SetEvent(event_.get()); }

private:
    win::Handle event_;
};

} // namespace

std::unique_ptr<TerminationRequests> watchTerminationRequests() {
    return std::make_unique<WinTerminationRequests>();
}

void endProcessNow() noexcept {
    ::TerminateProcess(::GetCurrentProcess(), 0);
    std::_Exit(0);  // not reached: the process ends inside the call
}

} // namespace platform
