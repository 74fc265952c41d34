/*
 * Runs calls one at a time on a detached thread while the owner waits with a limit. Call, flags
 * and clean-up pass through Shared under its mutex, and one condition variable wakes both sides.
 * Giving up only stops the waiting: the call itself runs on.
 */
#include "fbservice/call_thread.h"

#include <utility>

namespace fbservice {

// What the thread and its owner share; the thread holds it until it ends, so an owner that has
// gone leaves nothing dangling.
struct CallThread::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> call;
    bool callPending = false;
    bool callDone = false;
    bool quit = false;
    std::function<void()> cleanUp;
    std::shared_ptr<const void> keepLoaded;
};

CallThread::CallThread(std::shared_ptr<const void> keepLoaded, const std::atomic<bool>* ending,
                       std::chrono::milliseconds overdue)
    : shared_(std::make_shared<Shared>()), ending_(ending), overdue_(overdue) {
    shared_->keepLoaded = std::move(keepLoaded);
    std::thread([shared = shared_] {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->changed.wait(lock, [&] { return shared->callPending || shared->quit; });
            // Looks at the call before quit, so a call already handed over still runs before the
            // clean-up.
            if (!shared->callPending) break;
            std::function<void()> call = std::move(shared->call);
            shared->callPending = false;
            lock.unlock();
            try {
                call();
            } catch (...) {
                // A call reports through what it works on; nothing may end this thread early.
            }
            lock.lock();
            shared->callDone = true;
            shared->changed.notify_all();
        }
        std::function<void()> last = std::move(shared->cleanUp);
        lock.unlock();
        try {
            if (last) last();
        } catch (...) {
            // Nobody is left to tell.
        }
    }).detach();
}

CallThread::~CallThread() {
    std::lock_guard lock(shared_->mutex);
    // Set under the same lock as quit, so the thread cannot see quit without its clean-up. The
    // destructor does not wait for either.
    shared_->cleanUp = std::move(cleanUp);
    shared_->quit = true;
    shared_->changed.notify_all();
}

CallThread::Outcome CallThread::run(std::function<void()> call, std::chrono::milliseconds limit) {
    // The thread may still be inside the old call, whose late return would set callDone and pass
    // for the new call's.
    if (givenUp_) return Outcome::TimedOut;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::unique_lock lock(shared_->mutex);
    shared_->call = std::move(call);
    shared_->callPending = true;
    shared_->callDone = false;
    shared_->changed.notify_all();
    for (;;) {
        // Nothing notifies when ending_ turns true, hence the wait in slices. Limits are looked at
        // between slices: one of 500 ms is noticed at about 600 ms.
        if (shared_->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return shared_->callDone; }))
            return Outcome::Returned;
        const auto out = Clock::now() - start;
        if (out >= limit) {
            givenUp_ = true;
            return Outcome::TimedOut;
        }
        if (ending_ && ending_->load() && out >= overdue_) {
            givenUp_ = true;
            return Outcome::EndedByTheProgramsEnd;
        }
    }
}

} // namespace fbservice
