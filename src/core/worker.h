#pragma once
// The jobs of the running program: one worker thread, kept for the program's life, runs each job's
// work; the shell's post() hands its events and its done to the window's thread. The errands have
// a thread of their own, made at the first.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "core/jobs.h"
#include "core/shell.h"

class Worker : public Jobs {
public:
    explicit Worker(Shell& shell);
    // Waits for the work under way, if any, and the errand under way; errands not begun, events and
    // dones not yet taken are dropped.
    ~Worker() override;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start(std::function<void()> work, std::function<void()> done) override;
    void toWindow(std::function<void()> event) override;
    void errand(std::function<void()> work, std::function<void()> done) override;

protected:
    bool workPending() const override;

private:
    void loop();
    void errandLoop();

    Shell& shell_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> work_;
    std::function<void()> done_;
    bool working_ = false;   // work handed over and not yet returned
    bool pending_ = false;   // work started whose done has not run (window's thread only)
    bool stopping_ = false;
    std::thread thread_;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> errands_;  // under mutex_
    std::condition_variable errandWake_;
    std::thread errandThread_;
};
