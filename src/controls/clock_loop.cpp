#include "controls/clock_loop.h"

ClockLoop::ClockLoop(std::function<void()> reading, std::function<void()> send,
                     std::function<void()> deliverPending, std::chrono::milliseconds period)
    : reading_(std::move(reading)), send_(std::move(send)), deliverPending_(std::move(deliverPending)), period_(period) {}

ClockLoop::~ClockLoop() { stop(); }

void ClockLoop::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    finished_ = false;
    thread_ = std::thread([this] { run(); });
}

void ClockLoop::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, period_, [this] { return stopping_.load(); })) break;
        }
        // Blocks until the window's thread has run the reading (or skipped it when stopping).
        send_();
    }
    finished_ = true;
}

void ClockLoop::handOver() {
    if (!stopping_ && reading_) reading_();
}

void ClockLoop::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The thread may be waiting in its hand-over for this very thread.
    while (!finished_) {
        deliverPending_();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
}
