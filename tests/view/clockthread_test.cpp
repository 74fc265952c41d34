// The clock's timer thread with real time: readings run on the window's thread, never overlap,
// a reading that holds the thread delays the next one by a whole period, and stopping never
// deadlocks, even with a reading handed over and waiting.
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <chrono>
#include <thread>
#include <vector>

#include "qtapp.h"
#include "view/clockthread.h"

namespace {

using namespace std::chrono;
using Clock = steady_clock;

struct Reading {
    Clock::time_point start, end;
};

TEST(ClockThread, ReadingsRunOnTheWindowThreadOneAtATimeAndABusyHandlerDelaysTheNext) {
    viewtest::app();
    QObject context;
    const auto period = milliseconds(100);
    const auto hold = milliseconds(350);
    std::vector<Reading> readings;
    int inside = 0, mostInside = 0;
    bool onWindowThread = true;

    view::ClockThread clock(&context, [&] {
        ++inside;
        mostInside = std::max(mostInside, inside);
        onWindowThread = onWindowThread && QThread::currentThread() == context.thread();
        Reading r{Clock::now(), {}};
        // The second reading holds the window's thread, processing messages meanwhile as a run
        // does: no other reading may come in while it lasts.
        if (readings.size() == 1) {
            const auto until = Clock::now() + hold;
            while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        r.end = Clock::now();
        readings.push_back(r);
        --inside;
    }, period);

    const auto started = Clock::now();
    clock.start();
    EXPECT_TRUE(clock.running());
    ASSERT_TRUE(viewtest::waitFor([&] { return readings.size() >= 4; }, 5000));
    clock.stop();
    EXPECT_FALSE(clock.running());

    EXPECT_EQ(mostInside, 1);
    EXPECT_TRUE(onWindowThread);
    // The first reading comes a period after the start, not at once.
    EXPECT_GE(readings[0].start - started, period - milliseconds(5));
    for (std::size_t i = 1; i < readings.size(); ++i) {
        // Each reading starts a whole period after the previous one has been handled.
        EXPECT_GE(readings[i].start - readings[i - 1].end, period - milliseconds(5)) << "reading " << i;
    }
    EXPECT_GE(readings[1].end - readings[1].start, hold);
}

TEST(ClockThread, StopsWithoutDeadlockWhileAReadingWaitsForTheBusyWindowThread) {
    viewtest::app();
    QObject context;
    int readings = 0;
    view::ClockThread clock(&context, [&] { ++readings; }, milliseconds(50));
    clock.start();
    // The window's thread is busy and handles no messages: the timer thread hands a reading
    // over and blocks waiting for it.
    std::this_thread::sleep_for(milliseconds(200));
    const auto before = Clock::now();
    clock.stop();
    EXPECT_LT(Clock::now() - before, seconds(2));
    EXPECT_FALSE(clock.running());
    // The reading pending at the stop is let through and skipped.
    EXPECT_EQ(readings, 0);
    // Nothing comes later either.
    viewtest::pump(150);
    EXPECT_EQ(readings, 0);
}

TEST(ClockThread, StopsAtOnceWhileWaitingForItsPeriod) {
    viewtest::app();
    QObject context;
    int readings = 0;
    view::ClockThread clock(&context, [&] { ++readings; }, seconds(30));
    clock.start();
    const auto before = Clock::now();
    clock.stop();
    EXPECT_LT(Clock::now() - before, seconds(1));
    EXPECT_EQ(readings, 0);
}

} // namespace
