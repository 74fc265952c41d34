// The Qt window's clock thread: readings cross to the context object's thread with a blocking
// queued call (the cases every view's clock must pass).
#include <gtest/gtest.h>

#include <QObject>

#include <memory>

#include "qtapp.h"
#include "support/clock_cases.h"
#include "view_qt/clockthread.h"

namespace {

struct ClockThread : ::testing::Test {
    ClockThread() { viewtest::app(); }
    QObject context;
    auto maker() {
        return [this](std::function<void()> reading, std::chrono::milliseconds period) {
            return std::make_unique<view_qt::ClockThread>(&context, std::move(reading), period);
        };
    }
};

TEST_F(ClockThread, ReadingsRunOnTheWindowThreadOneAtATimeAndABusyHandlerDelaysTheNext) {
    clockcases::readingsRunOnTheWindowThreadOneAtATime(maker(), viewtest::pump, viewtest::waitFor);
}

TEST_F(ClockThread, StopsWithoutDeadlockWhileAReadingWaitsForTheBusyWindowThread) {
    clockcases::stopsWithoutDeadlockWhileAReadingWaits(maker(), viewtest::pump);
}

TEST_F(ClockThread, StopsAtOnceWhileWaitingForItsPeriod) { clockcases::stopsAtOnceWhileWaitingForItsPeriod(maker()); }

} // namespace
