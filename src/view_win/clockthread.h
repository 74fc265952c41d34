#pragma once
// The clock's timer thread. It waits one period, hands a reading to the window's thread with a
// blocking SendMessage and waits until the reading has been handled, then waits again. So
// readings never overlap, at most one is pending, and while the window's thread is busy no
// reading is taken.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace view_win {

class ClockThread {
public:
    // window: the HWND whose procedure receives `message` and calls handOver(); reading runs there.
    ClockThread(void* window, unsigned message, std::function<void()> reading,
                std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    ~ClockThread();
    ClockThread(const ClockThread&) = delete;
    ClockThread& operator=(const ClockThread&) = delete;

    void start();
    bool running() const { return thread_.joinable(); }
    // Stops the thread and joins it. Call it on the window's thread, outside a reading: while the
    // thread finishes, a reading it has handed over is let through (and skipped), so a thread
    // blocked in its hand-over cannot deadlock the shutdown.
    void stop();

    // Called by the window's procedure for `message`: runs the reading unless stopping.
    void handOver();

private:
    void run();

    void* window_;
    unsigned message_;
    std::function<void()> reading_;
    std::chrono::milliseconds period_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
};

} // namespace view_win
