#include "core/worker.h"

#include "platform/thread.h"

#include <stdexcept>
#include <tuple>
#include <utility>

Worker::Worker(Shell& shell) : shell_(shell) {}

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    errandWake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (errandThread_.joinable()) errandThread_.join();
}

void Worker::start(std::function<void()> work, std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        if (working_ || pending_) throw std::logic_error("a job is under way");
        // Made at the first job, so a program that never runs one has no thread for it.
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        work_ = std::move(work);
        done_ = std::move(done);
        working_ = true;
        pending_ = true;
    }
    started();
    wake_.notify_all();
}

void Worker::toWindow(std::function<void()> event) { shell_.post(std::move(event)); }

void Worker::errand(std::function<void()> work, std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (!errandThread_.joinable()) errandThread_ = std::thread([this] { errandLoop(); });
        errands_.emplace_back(std::move(work), std::move(done));
    }
    errandWake_.notify_all();
}

bool Worker::workPending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void Worker::loop() {
    // The window's thread comes first: it must answer at once whatever the work costs.
    platform::lowerThreadPriority();
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || working_; });
            if (stopping_ && !working_) return;
            work = std::move(work_);
        }
        try {
            if (work) work();
        } catch (...) {
            // The work reports its own failures to its done; nothing may end this thread.
        }
        std::function<void()> done;
        {
            std::lock_guard lock(mutex_);
            done = std::move(done_);
            working_ = false;
        }
        // After the work's own events, which were posted before this.
        shell_.post([this, done = std::move(done)] {
            {
                std::lock_guard lock(mutex_);
                pending_ = false;
            }
            runDone(done);
        });
    }
}

void Worker::errandLoop() {
    platform::lowerThreadPriority();
    for (;;) {
        std::function<void()> work, done;
        {
            std::unique_lock lock(mutex_);
            errandWake_.wait(lock, [this] { return stopping_ || !errands_.empty(); });
            if (stopping_) return;
            std::tie(work, done) = std::move(errands_.front());
            errands_.pop_front();
        }
        try {
            if (work) work();
        } catch (...) {
            // An errand reports its own failures to its done; nothing may end this thread.
        }
        if (done) shell_.post(std::move(done));
    }
}
