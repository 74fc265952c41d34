#pragma once
// The clock's timer thread as every view must drive it, with real time: readings run on the
// window's thread, never overlap, a reading that holds the thread delays the next one by a whole
// period, and stopping never deadlocks, even with a reading handed over and waiting. Each view's
// suite runs these with its own hand-over:
//   make(reading, period)   a started-not-yet clock (a unique_ptr) whose readings reach this thread
//   pump(ms)                this thread takes its messages for ms, as the window's loop does
//   waitFor(pred, ms)       pumping until pred holds or ms have passed; pred's last value
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace clockcases {

using namespace std::chrono;
using Clock = steady_clock;

template <class Make, class Pump, class WaitFor>
void readingsRunOnTheWindowThreadOneAtATime(Make make, Pump pump, WaitFor waitFor) {
    struct Reading {
        Clock::time_point start, end;
    };
    const auto period = milliseconds(100);
    const auto hold = milliseconds(350);
    std::vector<Reading> readings;
    int inside = 0, mostInside = 0;
    bool onWindowThread = true;
    const auto windowThread = std::this_thread::get_id();

    auto clock = make(
        [&] {
            ++inside;
            mostInside = std::max(mostInside, inside);
            onWindowThread = onWindowThread && std::this_thread::get_id() == windowThread;
            Reading r{Clock::now(), {}};
            // The second reading holds the window's thread, processing messages meanwhile as a
            // run does: no other reading may come in while it lasts.
            if (readings.size() == 1) {
                const auto until = Clock::now() + hold;
                while (Clock::now() < until) pump(5);
            }
            r.end = Clock::now();
            readings.push_back(r);
            --inside;
        },
        period);

    const auto started = Clock::now();
    clock->start();
    EXPECT_TRUE(clock->running());
    ASSERT_TRUE(waitFor([&] { return readings.size() >= 4; }, 5000));
    clock->stop();
    EXPECT_FALSE(clock->running());

    EXPECT_EQ(mostInside, 1);
    EXPECT_TRUE(onWindowThread);
    // The first reading comes a period after the start, not at once.
    EXPECT_GE(readings[0].start - started, period - milliseconds(5));
    // Each reading starts a whole period after the previous one has been handled.
    for (std::size_t i = 1; i < readings.size(); ++i)
        EXPECT_GE(readings[i].start - readings[i - 1].end, period - milliseconds(5)) << "reading " << i;
    EXPECT_GE(readings[1].end - readings[1].start, hold);
}

template <class Make, class Pump>
void stopsWithoutDeadlockWhileAReadingWaits(Make make, Pump pump) {
    int readings = 0;
    auto clock = make([&] { ++readings; }, milliseconds(50));
    clock->start();
    // The window's thread is busy and takes no messages: the timer thread hands a reading over
    // and blocks waiting for it.
    std::this_thread::sleep_for(milliseconds(200));
    const auto before = Clock::now();
    clock->stop();
    EXPECT_LT(Clock::now() - before, seconds(2));
    EXPECT_FALSE(clock->running());
    // The reading pending at the stop is let through and skipped; nothing comes later either.
    EXPECT_EQ(readings, 0);
    pump(150);
    EXPECT_EQ(readings, 0);
}

template <class Make>
void stopsAtOnceWhileWaitingForItsPeriod(Make make) {
    int readings = 0;
    auto clock = make([&] { ++readings; }, seconds(30));
    clock->start();
    const auto before = Clock::now();
    clock->stop();
    EXPECT_LT(Clock::now() - before, seconds(1));
    EXPECT_EQ(readings, 0);
}

} // namespace clockcases
