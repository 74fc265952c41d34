#pragma once
// The clock's timer thread, apart from the window system. It waits one period, hands a reading to
// the window's thread and waits until the reading has been handled, then waits again. So readings
// never overlap, at most one is pending, and while the window's thread is busy no reading is taken.
// Each view says how a reading crosses to its window's thread (a blocking queued call, a blocking
// SendMessage) and how that thread lets a pending one through while it stops the clock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ClockLoop {
public:
    // send: on the timer thread; returns once the window's thread has called handOver() (or at
    //   once when the window is gone).
    // deliverPending: on the window's thread while it stops the clock; runs a send that waits.
    ClockLoop(std::function<void()> reading, std::function<void()> send, std::function<void()> deliverPending,
              std::chrono::milliseconds period);
    ~ClockLoop();
    ClockLoop(const ClockLoop&) = delete;
    ClockLoop& operator=(const ClockLoop&) = delete;

    void start();
    bool running() const { return thread_.joinable(); }
    // Stops the thread and joins it. Call it on the window's thread, outside a reading: while the
    // thread finishes, a reading it has handed over is let through (and skipped), so a thread
    // blocked in its hand-over cannot deadlock the shutdown.
    void stop();

    // On the window's thread, for what send() handed over: runs the reading unless stopping.
    void handOver();

private:
    void run();

    std::function<void()> reading_;
    std::function<void()> send_;
    std::function<void()> deliverPending_;
    std::chrono::milliseconds period_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
};
