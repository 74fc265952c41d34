#include "view_win/clockthread.h"

#include <windows.h>

namespace view_win {

ClockThread::ClockThread(void* window, unsigned message, std::function<void()> reading, std::chrono::milliseconds period)
    : window_(window), message_(message), reading_(std::move(reading)), period_(period) {}

ClockThread::~ClockThread() { stop(); }

void ClockThread::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    finished_ = false;
    thread_ = std::thread([this] { run(); });
}

void ClockThread::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, period_, [this] { return stopping_.load(); })) break;
        }
        // Blocks until the window's procedure has run the reading (or skipped it when stopping);
        // returns at once when the window is gone.
        ::SendMessageW(static_cast<HWND>(window_), message_, 0, 0);
    }
    finished_ = true;
}

void ClockThread::handOver() {
    if (!stopping_ && reading_) reading_();
}

void ClockThread::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The thread may be waiting in its hand-over for this very thread: a peek delivers the
    // messages sent to it.
    while (!finished_) {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        ::Sleep(1);
    }
    thread_.join();
}

} // namespace view_win
