#pragma once
// The jobs of the running program: one worker thread, kept for the program's life, runs each job's
// work; the shell's post() hands its events and its done to the window's thread.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/jobs.h"
#include "core/shell.h"

class Worker : public Jobs {
public:
    explicit Worker(Shell& shell);
    // Waits for the work under way, if any; events and dones not yet taken are dropped.
    ~Worker() override;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start(std::function<void()> work, std::function<void()> done) override;
    void toWindow(std::function<void()> event) override;

protected:
    bool workPending() const override;

private:
    void loop();

    Shell& shell_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> work_;
    std::function<void()> done_;
    bool working_ = false;   // work handed over and not yet returned
    bool pending_ = false;   // work started whose done has not run (window's thread only)
    bool stopping_ = false;
    std::thread thread_;
};
