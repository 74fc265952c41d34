#pragma once
// The system's requests to end the program (a logout or a shutdown sends SIGTERM elsewhere than
// on Windows) become bytes on a descriptor, so the window's thread can take them as a close
// request in its own time. Windows tells the window itself (WM_QUERYENDSESSION, WM_ENDSESSION),
// and a console's close or Ctrl+C comes on a thread of its own: both set an event. Set it up before any library installs handlers of its own: the
// Firebird client library chains to a handler it finds in place, but replaces the default one.
#include <memory>

namespace platform {

class TerminationRequests {
public:
    virtual ~TerminationRequests() = default;
    // Readable when a request has come; -1 where the platform has no such requests.
    virtual int fd() const = 0;
    // Windows: an event (a HANDLE, for MsgWaitForMultipleObjects) set while a request waits;
    // nullptr elsewhere.
    virtual void* event() const = 0;
    // Takes the waiting requests off the descriptor (resets the event).
    virtual void drain() = 0;
    // A request that reached the program some other way (the window's end-of-session messages),
    // queued as the system's own. Safe from any thread.
    virtual void post() noexcept = 0;
};

std::unique_ptr<TerminationRequests> watchTerminationRequests();

// Ends the process at once with exit code 0, running no library's teardown (no atexit handlers,
// no static destructors, no DLL detach).
[[noreturn]] void endProcessNow() noexcept;

} // namespace platform
