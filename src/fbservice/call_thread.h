#pragma once
// The client library's calls of one request, on a thread of their own: a call that never returns
// (a server that stopped answering in the middle of a reply, where no query's timeout reaches; an
// engine stuck on a file) costs the request its limit, not the program its worker. Private to
// fbservice.
//
// A call given up is left to end on its thread, which the request no longer waits for: what the
// call works on is the thread's own (shared with it, never on the request's stack), and the thread
// holds the client library loaded until the call has returned. Nothing more is asked of a thread
// whose call was given up; once that call returns, the thread runs its clean-up (the service's
// detach) and ends.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace fbservice {

class CallThread {
public:
    // keepLoaded: whatever must stay alive while a call may still be out (the loaded library).
    // ending: when it turns true (the program is ending), a call that has been out longer than
    // `overdue` is given up at once rather than at its limit. May be null.
    CallThread(std::shared_ptr<const void> keepLoaded, const std::atomic<bool>* ending, std::chrono::milliseconds overdue);
    // Runs the clean-up there (unless a call was given up, then once it has returned) and lets the
    // thread go.
    ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    enum class Outcome { Returned, TimedOut, EndedByTheProgramsEnd };
    // Runs call on the thread and waits up to limit for it to return. Once a call has not
    // returned, every later run returns TimedOut at once, without calling.
    Outcome run(std::function<void()> call, std::chrono::milliseconds limit);
    bool givenUp() const { return givenUp_; }

    // What the thread runs last, once no call is out: set before the first run.
    std::function<void()> cleanUp;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    const std::atomic<bool>* ending_;
    std::chrono::milliseconds overdue_;
    bool givenUp_ = false;
};

} // namespace fbservice
