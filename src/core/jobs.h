#pragma once
// Long work off the window's thread: a backup run's copy, request and archive, the restore, the
// daily trial restore. One job at a time; its work runs away from the window's thread and touches
// no control model; what the user must see meanwhile (the ring, the log's lines, the hourglass)
// and the job's ending reach the window's thread in the order they were sent.
#include <functional>
#include <utility>
#include <vector>

#include "core/shell.h"

class Jobs {
public:
    virtual ~Jobs() = default;

    // Starts `work` away from the window's thread; once it has returned, `done` runs on the
    // window's thread, after every event the work sent. Only when mayStart(); throws otherwise.
    // Called on the window's thread.
    virtual void start(std::function<void()> work, std::function<void()> done) = 0;
    // From within the work: runs `event` on the window's thread, in order, before the job's done.
    virtual void toWindow(std::function<void()> event) = 0;
    // Small work on a folder that may not answer (the second destination, on a share gone offline
    // or a drive that spins up): `work` runs on a thread of its own, away from the window's and the
    // jobs', one errand after another in the order given; `done`, when given, runs on the window's
    // thread after it. Not a job: running() does not change, nothing waits for it, and neither does
    // the program's end. Called on the window's thread.
    virtual void errand(std::function<void()> work, std::function<void()> done) = 0;
    // A job has started and its done has not returned yet. On the window's thread.
    bool running() const { return running_; }
    // Whether a job may start now: none is running, or the running one's work is over and this is
    // its done (which may start the next).
    bool mayStart() const { return !running_ || (finishing_ > 0 && !workPending()); }
    // Told on the window's thread when a job starts (true; also one that a job's done starts) and
    // when the last has ended (false).
    std::function<void(bool running)> onRunningChanged;
    // From a job's done: `task` runs on the window's thread once that done has returned and the job
    // counts as ended (onRunningChanged told), for what may wait on the user, such as a box: while
    // it stands, nothing waits for it (the schedule, the trial, a close).
    void afterDone(std::function<void()> task) { afterDone_.push_back(std::move(task)); }

protected:
    // For the implementations: a job has started, or its done (with any job it started) is over.
    void started() {
        running_ = true;
        if (onRunningChanged) onRunningChanged(true);
    }
    void runDone(const std::function<void()>& done) {
        ++finishing_;
        try {
            if (done) done();
        } catch (...) {
            // A job's ending reports its own failures; nothing may stop the next job.
        }
        --finishing_;
        if (finishing_ == 0 && !workPending() && running_) {
            running_ = false;
            if (onRunningChanged) onRunningChanged(false);
        }
        if (finishing_ > 0) return;
        for (auto& task : std::exchange(afterDone_, {})) {
            try {
                task();
            } catch (...) {
                // Its own failure; the next one still runs.
            }
        }
    }
    // Whether work has been started whose done has not run yet.
    virtual bool workPending() const = 0;

private:
    bool running_ = false;
    int finishing_ = 0;
    std::vector<std::function<void()>> afterDone_;
};

// The hourglass over the window while a job's service request runs: from the work, on and off again
// on every way out.
class HourglassScope {
public:
    HourglassScope(Jobs& jobs, Shell& shell) : jobs_(jobs), shell_(shell) {
        jobs_.toWindow([&shell] { shell.waitCursor(true); });
    }
    ~HourglassScope() {
        Shell& shell = shell_;
        jobs_.toWindow([&shell] { shell.waitCursor(false); });
    }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;

private:
    Jobs& jobs_;
    Shell& shell_;
};
