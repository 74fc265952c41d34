// The catch-up run after a start: one run a few minutes after a start whose schedule is overdue,
// held by quiet hours, made unneeded by a run that ends first, and none with CU=0.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "schedule_fixture.h"

namespace {

using schedtest::at;
using schedtest::LocalTime;
using schedtest::Window;

std::string hhmm(const LocalTime& t) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
}

// The store profile, whose runs end quickly in their box on the test drives, no daily trial, the
// schedule's list index br, quiet hours as given.
std::string storeSettings(const char* br, bool quiet = false) {
    return std::string("FD=1\r\nIP=\r\nBR=") + br + "\r\nBD=c\r\nAT=0\r\nTD=" + (quiet ? "1" : "0") + "\r\nTR=0\r\n";
}

// One reading a minute after `from`, `minutes` of them: the minutes at which a run started.
std::vector<std::string> readEachMinute(Window& w, LocalTime from, int minutes) {
    std::vector<std::string> ran;
    for (int i = 0; i < minutes; ++i) {
        from = platform::addMinutes(from, 1);
        const int n = w.tick(from);
        EXPECT_LE(n, 1) << hhmm(from);
        if (n > 0) ran.push_back(hhmm(from));
    }
    return ran;
}

struct CatchUpCase {
    const char* name;
    const char* br;        // the schedule's list index
    bool quiet;            // quiet hours
    const char* cu;        // CU as stored; nullptr: no key
    const char* archive;   // the newest archive in the backup folder; nullptr: none
    LocalTime start;
    int minutes;           // readings, one a minute after the start
    std::vector<std::string> runs;
};

class CatchUpAfterStart : public ::testing::TestWithParam<CatchUpCase> {};

TEST_P(CatchUpAfterStart, OneRunWhenOverdueAtTheDelayOrTheFirstMinuteQuietHoursAllow) {
    const CatchUpCase& c = GetParam();
    Window w;
    std::string ini = storeSettings(c.br, c.quiet);
    if (c.cu) ini += std::string("CU=") + c.cu + "\r\n";
    w.writeSettings(ini);
    if (c.archive) w.putArchive(c.archive);
    w.start(c.start);
    EXPECT_EQ(w.runs(), 0) << "never at once";

    EXPECT_EQ(readEachMinute(w, c.start, c.minutes), c.runs);
    EXPECT_TRUE(w.otherBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, CatchUpAfterStart,
    ::testing::Values(
        // Switched on at 10:07, hourly, last archive last night: 10:12, then the 11:00 slot. The
        // catch-up's run failed, and still there is no second one.
        CatchUpCase{"OverdueHourly", "2", false, nullptr, "2401142300 vorundb.zip", at(2024, 1, 15, 10, 7), 60,
                    {"10:12", "11:00"}},
        CatchUpCase{"NoArchiveAtAll", "3", false, nullptr, nullptr, at(2024, 1, 15, 10, 7), 20, {"10:12"}},
        // The last archive is younger than the period: the next slot as ever.
        CatchUpCase{"NotOverdue", "2", false, nullptr, "2401151000 vorundb.zip", at(2024, 1, 15, 10, 7), 60, {"11:00"}},
        CatchUpCase{"Off", "2", false, "0", "2401142300 vorundb.zip", at(2024, 1, 15, 10, 7), 30, {}},
        CatchUpCase{"DelayOfTwoMinutes", "4", false, "2", nullptr, at(2024, 1, 15, 10, 7), 20, {"10:09"}},
        CatchUpCase{"DelayOfTenMinutes", "4", false, "10", nullptr, at(2024, 1, 15, 10, 7), 20, {"10:17"}},
        CatchUpCase{"UnreadableDelayIsTheUsualOne", "4", false, "x", nullptr, at(2024, 1, 15, 10, 7), 20, {"10:12"}},
        CatchUpCase{"TooLongDelayIsTheUsualOne", "4", false, "45", nullptr, at(2024, 1, 15, 10, 7), 20, {"10:12"}},
        CatchUpCase{"ScheduleOff", "0", false, nullptr, nullptr, at(2024, 1, 15, 10, 7), 30, {}},
        // A slot before the delay is out runs, and that run is the catch-up.
        CatchUpCase{"SlotComesFirst", "2", false, nullptr, nullptr, at(2024, 1, 15, 10, 57), 20, {"11:00"}},
        // Every three hours with quiet hours: started at 19:00, held until 22:00, which is no slot.
        CatchUpCase{"QuietHoursHoldIt", "4", true, nullptr, nullptr, at(2024, 1, 15, 19, 0), 200, {"22:00"}},
        // The half-hour rule's quiet window ends at 20:00, where the rule's own run takes its place.
        CatchUpCase{"QuietHalfHours", "1", true, nullptr, nullptr, at(2024, 1, 15, 18, 40), 90, {"20:00"}},
        // Quiet hours off: the evening is no pause.
        CatchUpCase{"EveningWithoutQuietHours", "4", false, nullptr, nullptr, at(2024, 1, 15, 19, 0), 10, {"19:05"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CatchUpAfterStart, ARunOfTheUserBeforeTheDelayMakesItUnneeded) {
    Window w;
    w.writeSettings(storeSettings("4"));
    w.start(at(2024, 1, 15, 10, 7));
    w.tick(at(2024, 1, 15, 10, 8));
    w.win->onBackupNowClicked();
    ASSERT_EQ(w.runs(), 1);
    EXPECT_EQ(readEachMinute(w, at(2024, 1, 15, 10, 8), 30), std::vector<std::string>{});
}

// A good archive that came without a run (a complete backup file of a killed run, archived at the
// start) is read again at the catch-up's minute.
TEST(CatchUpAfterStart, AnArchiveMadeSinceTheStartMakesItUnneeded) {
    Window w;
    w.writeSettings(storeSettings("2"));
    w.putArchive("2401142300 vorundb.zip");
    w.start(at(2024, 1, 15, 10, 7));
    w.tick(at(2024, 1, 15, 10, 8));
    w.putArchive("2401151001 vorundb.zip");
    EXPECT_EQ(readEachMinute(w, at(2024, 1, 15, 10, 8), 30), std::vector<std::string>{});
}

TEST(CatchUpAfterStart, ScheduleTurnedOffBeforeTheDelayWantsNoRun) {
    Window w;
    w.writeSettings(storeSettings("2"));
    w.start(at(2024, 1, 15, 10, 7));
    w.win->controls.scheduleCombo.setItemIndex(0);
    EXPECT_EQ(readEachMinute(w, at(2024, 1, 15, 10, 7), 30), std::vector<std::string>{});
}

} // namespace
