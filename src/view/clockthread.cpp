#include "view/clockthread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

namespace view {

ClockThread::ClockThread(QObject* context, std::function<void()> reading, std::chrono::milliseconds period)
    : context_(context), reading_(std::move(reading)), period_(period) {}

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
        // Blocks until the window's thread has run the reading (or skipped it when stopping).
        QMetaObject::invokeMethod(
            context_,
            [this] {
                if (!stopping_) reading_();
            },
            Qt::BlockingQueuedConnection);
    }
    finished_ = true;
}

void ClockThread::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The thread may be waiting in its hand-over for this very thread: deliver the pending call.
    while (!finished_) {
        QCoreApplication::sendPostedEvents(context_, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
}

} // namespace view
