// The backup schedule: which readings of the clock start a run, quiet hours, the noon sweep's place
// in the hour event, and the clock's guard.
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "schedule_fixture.h"

namespace {

using schedtest::at;
using schedtest::LocalTime;
using schedtest::Window;
using testsupport::exists;

constexpr const char* kAppTitle = "(주)Vorun 백업 유틸리티";

std::string hhmm(int h, int m) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", h, m);
    return buf;
}

std::vector<std::string> onTheHour(std::initializer_list<int> hours) {
    std::vector<std::string> out;
    for (int h : hours) out.push_back(hhmm(h, 0));
    return out;
}

std::vector<std::string> everyHour() {
    std::vector<std::string> out;
    for (int h = 0; h < 24; ++h) out.push_back(hhmm(h, 0));
    return out;
}

std::vector<std::string> everyHalfHour() {
    std::vector<std::string> out;
    for (int h = 0; h < 24; ++h) {
        out.push_back(hhmm(h, 0));
        out.push_back(hhmm(h, 30));
    }
    return out;
}

std::vector<std::string> without(std::vector<std::string> times, std::initializer_list<const char*> gone) {
    for (const char* g : gone) std::erase(times, std::string(g));
    return times;
}

// ---- a whole day of readings for each schedule item, quiet hours off and on ----

struct DayCase {
    const char* name;
    int item;  // -1: no item selected
    bool quiet;
    std::vector<std::string> runs;
};

class ScheduleDay : public ::testing::TestWithParam<DayCase> {};

TEST_P(ScheduleDay, RunsAtTheTimesOfItsRuleAndSweepsAtNoon) {
    const DayCase& c = GetParam();
    Window w;
    w.start(at(2024, 1, 14, 23, 45));
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(c.item);
    w.win->controls.quietHoursCheck.setChecked(c.quiet);
    const std::string old = w.putOldArchive("2401010000 deliver_center.zip", "240115");

    std::vector<std::string> ran;
    for (int h = 0; h < 24; ++h)
        for (int m : {0, 30, 45}) {
            const int n = w.tick(at(2024, 1, 15, h, m));
            ASSERT_LE(n, 1) << hhmm(h, m);
            if (n == 1) ran.push_back(hhmm(h, m));
            if (h == 11 && m == 45) {
                EXPECT_TRUE(exists(old)) << "swept before noon";
            }
            if (h == 12 && m == 0) {
                EXPECT_FALSE(exists(old)) << "no noon sweep";
            }
        }
    EXPECT_EQ(ran, c.runs);
    EXPECT_TRUE(w.otherBoxes().empty());
    // Every failure went to a box that does not wait: nobody pressed OK all day, and no slot was lost.
    EXPECT_TRUE(w.shell.boxes.empty());
    EXPECT_EQ(w.shell.notices.size(), c.runs.size());
    EXPECT_FALSE(w.win->state().backupRunning);
}

INSTANTIATE_TEST_SUITE_P(
    AllItems, ScheduleDay,
    ::testing::Values(
        DayCase{"NoBackup", 0, false, {}},
        DayCase{"NoBackupQuiet", 0, true, {}},
        DayCase{"NoSelection", -1, false, {}},
        DayCase{"NoSelectionQuiet", -1, true, {}},
        DayCase{"Every30Minutes", 1, false, everyHalfHour()},
        DayCase{"Every30MinutesQuiet", 1, true, without(everyHalfHour(), {"18:00", "18:30", "19:00", "19:30"})},
        DayCase{"EveryHour", 2, false, everyHour()},
        DayCase{"EveryHourQuiet", 2, true, without(everyHour(), {"18:00", "19:00", "20:00", "21:00"})},
        DayCase{"Every2Hours", 3, false, onTheHour({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22})},
        DayCase{"Every2HoursQuiet", 3, true, onTheHour({0, 2, 4, 6, 8, 10, 12, 14, 16, 22})},
        DayCase{"Every3Hours", 4, false, onTheHour({0, 3, 6, 9, 12, 15, 18, 21})},
        DayCase{"Every3HoursQuiet", 4, true, onTheHour({0, 3, 6, 9, 12, 15})},
        DayCase{"Every4Hours", 5, false, onTheHour({0, 4, 8, 12, 16, 20})},
        DayCase{"Every4HoursQuiet", 5, true, onTheHour({0, 4, 8, 12, 16})}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the noon sweep and the run of the same reading ----

class NoonOrder : public ::testing::TestWithParam<int> {};

// At 12:00 the hour event comes first: with item 1 the sweep is done before the minute event's
// run; with the hour rules the run comes first and the sweep after it.
TEST_P(NoonOrder, SweepBeforeTheHalfHourRunAfterTheHourRun) {
    const int item = GetParam();
    Window w;
    w.start(at(2024, 1, 15, 11, 45));
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(item);
    const std::string old = w.putOldArchive("2401010000 deliver_center.zip", "240115");

    bool oldAtRunFailure = false;
    w.shell.atNotice = [&] { oldAtRunFailure = exists(old); };
    EXPECT_EQ(w.tick(at(2024, 1, 15, 12, 0)), 1);
    EXPECT_EQ(oldAtRunFailure, item != 1);
    EXPECT_FALSE(exists(old));
}

INSTANTIATE_TEST_SUITE_P(Items, NoonOrder, ::testing::Values(1, 2, 3, 4, 5));

// ---- the selection is read at every event ----

TEST(Schedule, UnsavedChangeOfTheListCountsAtTheNextEvent) {
    Window w;
    w.start(at(2024, 1, 15, 13, 30));
    w.quickRuns();
    EXPECT_EQ(w.tick(at(2024, 1, 15, 13, 59)), 0);
    w.win->controls.scheduleCombo.setItemIndex(2);
    EXPECT_EQ(w.tick(at(2024, 1, 15, 14, 0)), 1);
    w.win->controls.scheduleCombo.setItemIndex(0);
    EXPECT_EQ(w.tick(at(2024, 1, 15, 15, 0)), 0);
    w.win->controls.quietHoursCheck.setChecked(true);
    w.win->controls.scheduleCombo.setItemIndex(2);
    EXPECT_EQ(w.tick(at(2024, 1, 15, 18, 0)), 0);
    w.win->controls.quietHoursCheck.setChecked(false);
    EXPECT_EQ(w.tick(at(2024, 1, 15, 19, 0)), 1);
    EXPECT_TRUE(w.otherBoxes().empty());
}

// ---- start-up: no run, the first run at the first accepted change ----

struct StartCase {
    const char* name;
    const char* br;
    LocalTime start;
    std::vector<LocalTime> readings;
    std::vector<std::string> runs;
};

class ScheduleStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ScheduleStart, NoRunAtStartFirstRunAtTheNextAcceptedChange) {
    const StartCase& c = GetParam();
    Window w;
    // The store profile, whose runs end quickly in their box on the test drives. Without the
    // catch-up run after a start (its own tests have it).
    w.writeSettings(std::string("FD=1\r\nIP=\r\nBR=") + c.br + "\r\nBD=c\r\nAT=0\r\nTD=0\r\nCU=0\r\n");
    w.start(c.start);
    ASSERT_EQ(w.win->controls.scheduleCombo.itemIndex(), std::stoi(c.br));
    EXPECT_TRUE(w.win->controls.clock.active());
    EXPECT_EQ(w.runs(), 0);

    std::vector<std::string> ran;
    for (const LocalTime& t : c.readings)
        if (w.tick(t) == 1) ran.push_back(hhmm(t.hour, t.minute));
    EXPECT_EQ(ran, c.runs);
    EXPECT_TRUE(w.otherBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ScheduleStart,
    ::testing::Values(
        StartCase{"EveryHourAt1420",
                  "2",
                  at(2024, 1, 15, 14, 20),
                  {at(2024, 1, 15, 14, 21), at(2024, 1, 15, 14, 59), at(2024, 1, 15, 15, 0), at(2024, 1, 15, 15, 30)},
                  {"15:00"}},
        StartCase{"EveryHourFirstReadingAt1459", "2", at(2024, 1, 15, 14, 59), {at(2024, 1, 15, 15, 3)}, {"15:03"}},
        StartCase{"Every30MinutesAt1420",
                  "1",
                  at(2024, 1, 15, 14, 20),
                  {at(2024, 1, 15, 14, 21), at(2024, 1, 15, 14, 30)},
                  {"14:30"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the system clock moved ----

struct MoveCase {
    const char* name;
    int item;
    LocalTime from, to;
    int runs;
};

class ClockMoved : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ClockMoved, EventsReportTheDifferenceBetweenReadings) {
    const MoveCase& c = GetParam();
    Window w;
    w.start(c.from);
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(c.item);
    EXPECT_EQ(w.tick(c.to), c.runs);
    EXPECT_EQ(w.win->controls.clock.hour(), c.to.hour);
    EXPECT_EQ(w.win->controls.clock.minute(), c.to.minute);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ClockMoved,
    ::testing::Values(
        MoveCase{"ForwardAnHourEveryHour", 2, at(2024, 1, 15, 10, 5), at(2024, 1, 15, 11, 5), 1},
        // The minute stays 30: no minute event, so no half-hour run.
        MoveCase{"ForwardAnHourSameMinuteEvery30Minutes", 1, at(2024, 1, 15, 10, 30), at(2024, 1, 15, 11, 30), 0},
        MoveCase{"BackAFewMinutesEveryHour", 2, at(2024, 1, 15, 10, 5), at(2024, 1, 15, 10, 2), 0},
        MoveCase{"BackToTheFullHourEvery30Minutes", 1, at(2024, 1, 15, 10, 5), at(2024, 1, 15, 10, 0), 1},
        MoveCase{"BackAnHourEveryHour", 2, at(2024, 1, 15, 10, 5), at(2024, 1, 15, 9, 5), 1}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- quiet hours: the clock's hour decides the pause, the event's value the rule ----

TEST(Schedule, QuietHoursTestTheClocksHourRulesTheEventsValue) {
    Window w;
    w.start(at(2024, 1, 15, 17, 10));
    w.quickRuns();
    w.win->controls.quietHoursCheck.setChecked(true);
    w.win->controls.scheduleCombo.setItemIndex(5);
    const std::string old = w.putOldArchive("2401010000 deliver_center.zip", "240115");

    auto runsOf = [&](auto&& event) {
        const int before = w.runs();
        event();
        return w.runs() - before;
    };
    // Clock at 17: not paused; the rule of item 5 is applied to the event's hour.
    EXPECT_EQ(runsOf([&] { w.win->schedule().onHourChanged(20); }), 1);
    EXPECT_EQ(runsOf([&] { w.win->schedule().onHourChanged(17); }), 0);

    // Clock at 19: the hour handler returns at once, its noon sweep included.
    w.tick(at(2024, 1, 15, 19, 10));
    EXPECT_EQ(runsOf([&] { w.win->schedule().onHourChanged(12); }), 0);
    EXPECT_TRUE(exists(old));

    // The minute handler pauses only at 18 and 19 o'clock.
    w.win->controls.scheduleCombo.setItemIndex(1);
    EXPECT_EQ(runsOf([&] { w.win->schedule().onMinuteChanged(30); }), 0);
    w.tick(at(2024, 1, 15, 20, 10));
    EXPECT_EQ(runsOf([&] { w.win->schedule().onMinuteChanged(30); }), 1);
    EXPECT_TRUE(w.otherBoxes().empty());
}

// ---- a reading that arrives inside a run's failure box ----

// A night of scheduled runs failing the same way (here: the store's database missing) asks for
// boxes of one kind, which the window shows once; the user's own run still gets its box that waits.
TEST(Schedule, ANightOfRunsFailingTheSameWayIsOneKindOfNotice) {
    Window w;
    w.start(at(2024, 1, 15, 0, 10));
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(1);
    for (const LocalTime& t : {at(2024, 1, 15, 0, 30), at(2024, 1, 15, 1, 0), at(2024, 1, 15, 1, 30)}) EXPECT_EQ(w.tick(t), 1);
    ASSERT_EQ(w.shell.notices.size(), 3u);
    for (const auto& n : w.shell.notices) {
        EXPECT_EQ(n.kind, noticeKind(n.text));
        EXPECT_EQ(n.kind, w.shell.notices.front().kind);
    }
    EXPECT_TRUE(w.shell.boxes.empty());
    w.win->onBackupNowClicked();
    ASSERT_EQ(w.shell.boxes.size(), 1u);
    EXPECT_EQ(w.shell.boxes[0].title, schedtest::kRunFailedTitle);
}

// The box of a run the user started comes once the run is over: while it stands (nobody there to
// press 확인), the clock's readings go on, the noon sweep runs and a due run starts.
TEST(Schedule, HourEventInsideTheButtonRunsBoxSweepsAndStartsTheDueRun) {
    Window w;
    w.start(at(2024, 1, 15, 11, 50));
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(2);
    const std::string old = w.putOldArchive("2401010000 deliver_center.zip", "240115");

    bool oldAfterInnerReading = true;
    std::size_t boxesAfterInnerReading = 0;
    bool busyInside = false;
    w.shell.whileBoxOpen = [&] {
        busyInside = w.win->state().backupRunning;
        w.clock.time = at(2024, 1, 15, 12, 0);
        w.win->onClockTick();
        oldAfterInnerReading = exists(old);
        boxesAfterInnerReading = w.shell.boxes.size();
    };
    w.win->onBackupNowClicked();

    EXPECT_FALSE(busyInside) << "the run was not over before its box";
    EXPECT_FALSE(oldAfterInnerReading) << "the noon sweep did not run inside the box";
    EXPECT_EQ(boxesAfterInnerReading, 1u) << "a second box that waits";
    EXPECT_EQ(w.runs(), 2) << "the due run did not start while the box stood";
    EXPECT_EQ(w.win->controls.clock.hour(), 12);
    EXPECT_FALSE(w.win->state().backupRunning);
    EXPECT_EQ(w.tick(at(2024, 1, 15, 13, 0)), 1);
    EXPECT_TRUE(w.otherBoxes().empty());
}

// ---- failures and the guards ----

TEST(ClockGuard, NoonSweepFailureIsShownAndTheClockGoesOn) {
    Window w;
    w.start(at(2024, 1, 15, 11, 30));
    const std::string old = w.putOldArchive("2401010000 deliver_center.zip", "240115");

    w.clock.failReading(2);  // the reading itself works; the sweep's cut-off reading fails
    EXPECT_EQ(w.tick(at(2024, 1, 15, 12, 0)), 0);
    const auto shown = w.otherBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, w.clock.failureText);
    EXPECT_EQ(shown[0].title, kAppTitle);
    EXPECT_TRUE(exists(old));

    // The next readings are taken as usual and start runs again.
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(2);
    EXPECT_EQ(w.tick(at(2024, 1, 15, 13, 0)), 1);
    EXPECT_EQ(w.win->controls.clock.hour(), 13);
    EXPECT_EQ(w.otherBoxes().size(), 1u);
}

// A run fails on its way out when the window system fails it at its message-processing step.
constexpr const char* kShellFailure = "메시지를 처리할 수 없습니다";

TEST(ClockGuard, MinuteHandlerFailureIsShownAndTheClockGoesOn) {
    Window w;
    w.start(at(2024, 1, 15, 10, 10));
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(1);

    w.shell.whileProcessing = [] { throw std::runtime_error(kShellFailure); };
    EXPECT_EQ(w.tick(at(2024, 1, 15, 10, 30)), 0);
    EXPECT_EQ(w.shell.processed, 1) << "no run was started";
    const auto shown = w.otherBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kShellFailure);
    EXPECT_EQ(shown[0].title, kAppTitle);
    EXPECT_FALSE(w.win->state().backupRunning);

    EXPECT_EQ(w.tick(at(2024, 1, 15, 11, 0)), 1);
    EXPECT_EQ(w.otherBoxes().size(), 1u);
}

TEST(ClockGuard, HourHandlerDropsTheRunsFailureAndStillSweeps) {
    Window w;
    w.start(at(2024, 1, 15, 11, 30));
    w.quickRuns();
    w.win->controls.scheduleCombo.setItemIndex(2);
    const std::string old = w.putOldArchive("2401010000 deliver_center.zip", "240115");

    w.shell.whileProcessing = [] { throw std::runtime_error(kShellFailure); };
    EXPECT_EQ(w.tick(at(2024, 1, 15, 12, 0)), 0);
    EXPECT_EQ(w.shell.processed, 1) << "no run was started";
    EXPECT_TRUE(w.shell.boxes.empty());
    EXPECT_FALSE(exists(old));
    EXPECT_FALSE(w.win->state().backupRunning);
}

} // namespace
