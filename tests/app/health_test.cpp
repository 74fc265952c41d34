// The backups' health as the tray shows it, apart from real runs: the stale rule at its edges, the
// tool tip's texts, the record that carries the state over a restart and what a damaged one gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/window_controls.h"
#include "health/health.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using health::Health;
using controls::HealthState;
using platform::LocalTime;

using coretest::kHint;

// All but the month-end cases lie in January 2024, so a day and a time are enough.
LocalTime at(int day, int hour, int minute, int second = 0) { return {2024, 1, day, hour, minute, second}; }

// ---- the stale rule ----

struct StaleCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    ScheduleItem item;
    bool quiet;
    LocalTime since, now;
    bool stale;
};

// Found by GoogleTest through the type's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StaleRule : public testing::TestWithParam<StaleCase> {};

TEST_P(StaleRule, LongerThanTwiceThePeriodIsStale) {
    // The since time is the last good archive's and now the moment of judging. Every 30 minutes
    // allows 60: from 10:00 to 11:00:00 is not stale, to 11:00:01 is.
    const StaleCase& c = GetParam();
    EXPECT_EQ(health::isStale(c.since, c.now, c.item, c.quiet), c.stale);
}

// Each item at its edge: the allowed time itself is not yet stale, one second more is.
INSTANTIATE_TEST_SUITE_P(
    Edges, StaleRule,
    testing::Values(
        StaleCase{"HalfHourAt60Min", ScheduleItem::Every30Minutes, false, at(15, 10, 0), at(15, 11, 0), false},
        StaleCase{"HalfHourPast60Min", ScheduleItem::Every30Minutes, false, at(15, 10, 0), at(15, 11, 0, 1), true},
        StaleCase{"HourAt2h", ScheduleItem::EveryHour, false, at(15, 10, 0), at(15, 12, 0), false},
        StaleCase{"HourPast2h", ScheduleItem::EveryHour, false, at(15, 10, 0), at(15, 12, 0, 1), true},
        StaleCase{"TwoHoursAt4h", ScheduleItem::Every2Hours, false, at(15, 10, 0), at(15, 14, 0), false},
        StaleCase{"TwoHoursPast4h", ScheduleItem::Every2Hours, false, at(15, 10, 0), at(15, 14, 0, 1), true},
        StaleCase{"ThreeHoursAt6h", ScheduleItem::Every3Hours, false, at(15, 10, 0), at(15, 16, 0), false},
        StaleCase{"ThreeHoursPast6h", ScheduleItem::Every3Hours, false, at(15, 10, 0), at(15, 16, 0, 1), true},
        StaleCase{"FourHoursAt8h", ScheduleItem::Every4Hours, false, at(15, 10, 0), at(15, 18, 0), false},
        StaleCase{"FourHoursPast8h", ScheduleItem::Every4Hours, false, at(15, 10, 0), at(15, 18, 0, 1), true},
        StaleCase{"OffAt24hOverMonthEnd", ScheduleItem::None, false, {2024, 1, 31, 22, 15, 0}, {2024, 2, 1, 22, 15, 0}, false},
        StaleCase{"OffPast24hOverMonthEnd", ScheduleItem::None, false, {2024, 1, 31, 22, 15, 0}, {2024, 2, 1, 22, 15, 1}, true},
        StaleCase{"NoItemSelectedAs24h", static_cast<ScheduleItem>(-1), false, at(15, 10, 0), at(16, 10, 0, 1), true},
        // Quiet hours: the evening pause does not count. Every hour, last good at 17:00, the
        // 22:00 run failed: two counted hours by 23:00.
        StaleCase{"HourQuietOverTheEvening", ScheduleItem::EveryHour, true, at(15, 17, 0), at(15, 23, 0), false},
        StaleCase{"HourQuietPastTheEvening", ScheduleItem::EveryHour, true, at(15, 17, 0), at(15, 23, 0, 1), true},
        StaleCase{"HourNotQuietInTheEvening", ScheduleItem::EveryHour, false, at(15, 17, 0), at(15, 19, 0, 1), true},
        // The half-hour item rests from 18 to 20 only: 17:30 to 20:30 counts one hour.
        StaleCase{"HalfHourQuietAt2030", ScheduleItem::Every30Minutes, true, at(15, 17, 30), at(15, 20, 30), false},
        StaleCase{"HalfHourQuietPast2030", ScheduleItem::Every30Minutes, true, at(15, 17, 30), at(15, 20, 30, 1), true},
        // Four hours, quiet: 16:00 to 00:00 the next day counts 8 h less the 4 quiet ones.
        StaleCase{"FourHoursQuietOverMidnight", ScheduleItem::Every4Hours, true, at(15, 16, 0), at(16, 4, 0), false},
        StaleCase{"FourHoursQuietPastTheAllowance", ScheduleItem::Every4Hours, true, at(15, 16, 0), at(16, 4, 0, 1), true},
        // With the schedule off quiet hours change nothing.
        StaleCase{"OffQuietStill24h", ScheduleItem::None, true, at(15, 10, 0), at(16, 10, 0, 1), true},
        // A clock set back: the good archive lies ahead, nothing is stale.
        StaleCase{"ClockSetBack", ScheduleItem::Every30Minutes, false, at(15, 10, 0), at(14, 10, 0), false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the tool tip and the state, from the folder and the record ----

class HealthOfFolder : public testing::Test {
public:
    // Runs anew for each test, after the members below are built, so the test drive exists when
    // the folder is made on it.
    HealthOfFolder() {
        state.resetToDefaults();  // the backup folder c:\VORUN_BACKUP\ on the test drives
        fs::create_directories(folder());
    }
    std::string folder() const { return drives.drive('c') + "/VORUN_BACKUP"; }
    // Writes through the real path but returns the same file's Windows path, the form in which
    // outcomes and the record name an archive.
    std::string archive(const std::string& name, std::size_t bytes) const {
        testsupport::writeFile(folder() + "/" + name, std::string(bytes, 'z'));
        return "c:\\VORUN_BACKUP\\" + name;
    }
    // Kept outside the backup folder, so emptying that folder leaves the record alone and the two
    // can be made to disagree.
    std::string recordPath() const { return exe / "backup_health.ini"; }
    // A fresh Health over what is on disk, as at a start.
    Health& started() {
        // Replaces the previous Health, so a reference from an earlier call must not be used after
        // this one. The state, the controls and the tray stay the same objects; what the new
        // Health knows of past runs has to come from the disk.
        health_ = std::make_unique<Health>(state, controls, tray, recordPath());
        health_->start();
        return *health_;
    }

    testsupport::DriveRoot drives{"c"};
    testsupport::TempDir exe;
    MainState state;
    WindowControls controls;
    // A shorthand for the icon inside the controls, so it must be declared after them.
    controls::TrayIcon& tray = controls.trayIcon;
    // Declared last so that it is destroyed first, before the objects handed to it.
    std::unique_ptr<Health> health_;
};

// The size is told by the caller and not read from the file, so a test passes the same number here
// and to archive(). Otherwise the tool tip after a run and the one after a restart could differ.
RunOutcome good(const std::string& archive, LocalTime t, std::uintmax_t size) { return {true, t, archive, size, "", std::nullopt}; }
// A failed run has no archive and no size, only its time and reason.
RunOutcome failed(LocalTime t, const std::string& reason) { return {false, t, "", 0, reason, std::nullopt}; }

TEST_F(HealthOfFolder, ToolTipSaysWhatIsKnown) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture and the
        // Health as arguments.
        void (*act)(HealthOfFolder&, Health&);
        HealthState state;
        std::string tip;
    };
    const Case cases[] = {
        {"nothing known: the plain hint", [](HealthOfFolder&, Health&) {}, HealthState::None, kHint},
        {"an archive in the folder: its stamp and size",
         [](HealthOfFolder& f, Health& h) {
             // The first start saw an empty folder, so a second one is needed to find this file.
             // Its time comes from the stamp in its name, and 1536 / 1024 gives 1.5 KB.
             f.archive("2401151430 vorundb.zip", 1536);
             h.start();
         },
         HealthState::Good,
         std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-15 14:30, 1.5 KB"},
        {"a run: the time it ended",
         [](HealthOfFolder& f, Health& h) {
             // The tip tells the run's end, 14:31, not the stamp's 14:30, and leaves out the
             // seconds. The size is 3 MB and 300 KB, about 3.29 MB, shown as 3.3.
             h.runEnded(good(f.archive("2401151430 vorundb.zip", 3 * 1024 * 1024 + 300 * 1024), at(15, 14, 31, 7),
                             3 * 1024 * 1024 + 300 * 1024));
         },
         HealthState::Good, std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-15 14:31, 3.3 MB"},
        {"a failure after it: its time and short reason",
         [](HealthOfFolder& f, Health& h) {
             h.runEnded(good(f.archive("2401151430 vorundb.zip", 100), at(15, 14, 31), 100));
             // The failure is later than the good run, so it decides the state, while the good
             // archive's line stays. Only the reason's first line reaches the tip.
             h.runEnded(failed(at(15, 15, 0, 4), "I/O error during \"open\"\nsecond line"));
         },
         HealthState::Failed,
         std::string(kHint) + "\n백업 상태: 실패\n마지막 백업 24-01-15 14:31, 100 B\n백업 실패 24-01-15 15:00: I/O error during \"open\""},
        {"a failure before the last good run: not shown",
         [](HealthOfFolder& f, Health& h) {
             // The failure at 14:00 is older than the good run at 14:31, so it affects neither the
             // state nor the tip.
             h.runEnded(failed(at(15, 14, 0), "gone"));
             h.runEnded(good(f.archive("2401151430 vorundb.zip", 100), at(15, 14, 31), 100));
         },
         HealthState::Good, std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-15 14:31, 100 B"},
        {"a failure with no archive at all",
         [](HealthOfFolder&, Health& h) { h.runEnded(failed(at(15, 9, 0), "데이터베이스가 없습니다")); }, HealthState::Failed,
         std::string(kHint) + "\n백업 상태: 실패\n백업 실패 24-01-15 09:00: 데이터베이스가 없습니다"},
        {"a passed trial restore",
         [](HealthOfFolder& f, Health& h) {
             const std::string a = f.archive("2401160000 vorundb.zip", 2048);
             h.runEnded(good(a, at(16, 0, 0, 40), 2048));
             // The trial names the archive just made and adds a line of its own; the state stays
             // good.
             h.trialEnded({at(16, 0, 1), true, a, ""});
         },
         HealthState::Good, std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-16 00:00, 2.0 KB\n복원검증 정상 24-01-16 00:01"},
        {"a failed trial restore of the last good archive fails the state",
         [](HealthOfFolder& f, Health& h) {
             const std::string a = f.archive("2401160000 vorundb.zip", 2048);
             h.runEnded(good(a, at(16, 0, 0, 40), 2048));
             // The trial's path is that of the last good archive, so its failure turns the state
             // to failed although the run itself went well.
             h.trialEnded({at(16, 0, 1), false, a, "압축된 데이터가 손상되었습니다: " + a});
         },
         HealthState::Failed,
         std::string(kHint) +
             "\n백업 상태: 실패\n마지막 백업 24-01-16 00:00, 2.0 KB\n복원검증 실패 24-01-16 00:01: 압축된 데이터가 손상되었습니다: "
             "c:\\VORUN_BACKUP\\2401160000 vorundb.zip"},
        {"a failed trial of an older archive leaves a newer good one good",
         [](HealthOfFolder& f, Health& h) {
             const std::string older = f.archive("2401160000 vorundb.zip", 2048);
             // Here the failed trial comes first and a newer archive follows. The trial's line is
             // still told, but it no longer decides the state.
             h.trialEnded({at(16, 0, 1), false, older, "bad"});
             h.runEnded(good(f.archive("2401160030 vorundb.zip", 2048), at(16, 0, 30, 40), 2048));
         },
         HealthState::Good,
         std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-16 00:30, 2.0 KB\n복원검증 실패 24-01-16 00:01: bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the archives and the record of the case before are
        // removed first. Either one left behind would be taken up by the start below.
        fs::remove_all(folder());
        fs::create_directories(folder());
        fs::remove(recordPath());
        Health& health = started();
        c.act(*this, health);
        EXPECT_EQ(health.state(), c.state);
        // The tray is checked besides the Health itself, since the user sees only what has been
        // passed on to the icon.
        EXPECT_EQ(tray.healthState(), c.state);
        EXPECT_EQ(tray.toolTip(), c.tip);
        // The same after a restart: from the record and the folder.
        Health& again = started();
        EXPECT_EQ(again.state(), c.state);
        // This holds only if the run's end time, the failure and the trial were all recorded: the
        // folder by itself would give the stamp's time and no failure.
        EXPECT_EQ(tray.toolTip(), c.tip);
    }
}

TEST_F(HealthOfFolder, TrialSettingOffHidesTheTrialAndItsFailure) {
    const std::string a = archive("2401160000 vorundb.zip", 10);
    Health& h = started();
    h.runEnded(good(a, at(16, 0, 0), 10));
    h.trialEnded({at(16, 0, 1), false, a, "bad"});
    // Makes sure that the failed trial counts while the setting is on; otherwise the checks below
    // would prove nothing.
    ASSERT_EQ(h.state(), HealthState::Failed);
    // Changed before the new start, which reads the same record and folder, so the setting alone
    // accounts for the different state.
    state.trialRestore = false;
    started();
    EXPECT_EQ(tray.healthState(), HealthState::Good);
    EXPECT_EQ(tray.toolTip(), std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-16 00:00, 10 B");
}

// Staleness counts from the later of the program's start and the last good archive, and is judged
// at each refresh with the schedule of the moment.
TEST_F(HealthOfFolder, StaleWhileRunningFromTheStartOrTheLastGoodArchive) {
    // Every hour allows two hours without a good archive.
    controls.scheduleCombo.setItemIndex(static_cast<int>(ScheduleItem::EveryHour));
    archive("2401100900 vorundb.zip", 10);  // days old when the program starts
    Health& h = started();
    EXPECT_EQ(h.state(), HealthState::Good) << "no time yet";
    // started() is given no time, so counting begins with this first refresh, at 09:00. The
    // archive is five days old by then, yet the state stays good.
    h.refresh(at(15, 9, 0));  // the start
    EXPECT_EQ(h.state(), HealthState::Good) << "a program just started has had no chance to back up";
    // Exactly two hours after the start is still within the allowance; the minute after it is not.
    h.refresh(at(15, 11, 0));
    EXPECT_EQ(h.state(), HealthState::Good);
    h.refresh(at(15, 11, 1));
    EXPECT_EQ(h.state(), HealthState::Stale);
    // The tip goes on telling the old archive's own time, although staleness was counted from the
    // start.
    EXPECT_EQ(tray.toolTip(), std::string(kHint) + "\n백업 상태: 오래됨 (최근 백업이 없습니다)\n마지막 백업 24-01-10 09:00, 10 B");

    // The schedule changed to every 4 hours: eight hours allowed.
    controls.scheduleCombo.setItemIndex(static_cast<int>(ScheduleItem::Every4Hours));
    // The allowance is again counted from 09:00, so 17:00 is its last moment. The change of
    // schedule alone takes the stale state back, with no new archive.
    h.refresh(at(15, 17, 0));
    EXPECT_EQ(h.state(), HealthState::Good);

    // A good run counts from its end.
    h.runEnded(good(archive("2401151700 vorundb.zip", 10), at(15, 17, 2), 10));
    // Eight hours from the run's end at 17:02 reach 01:02 the next day. Counted from the stamp's
    // 17:00, this reading would already be stale.
    h.refresh(at(16, 1, 2));
    EXPECT_EQ(h.state(), HealthState::Good);
    h.refresh(at(16, 1, 3));
    EXPECT_EQ(h.state(), HealthState::Stale);

    // A failure is told as such, stale or not.
    h.runEnded(failed(at(16, 1, 5), "x"));
    // The last good run is more than eight hours back here, so failed has to come before stale.
    EXPECT_EQ(h.state(), HealthState::Failed);
}

// Archives of both databases compete, and the latest valid stamp wins. The sizes differ, so the
// size found confirms which file was read.
TEST_F(HealthOfFolder, NewestArchiveIsTheLatestStampOfOurNames) {
    archive("2401151430 vorundb.zip", 1);
    archive("2401151500 deliver_center.zip", 2);
    archive("2401151400 vorundb.zip", 3);
    // Compared as text this stamp would beat the real ones of 2024, so it has to be rejected as a
    // time first.
    archive("2412319999 vorundb.zip", 4);       // no such time
    archive("2501010000 somebody.zip", 5);      // not our name
    archive("2501010000 vorundb.zip.tmp-a", 6);  // the writer's temporary file
    // Its name is valid and later than the others, so only the check for a regular file keeps it
    // out.
    fs::create_directory(folder() + "/2501020000 vorundb.zip");  // a folder
    const auto newest = health::newestArchiveIn("c:\\VORUN_BACKUP\\");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->path, "c:\\VORUN_BACKUP\\2401151500 deliver_center.zip");
    // The time is taken from the name, 2401151500, and not from the file, which was written just
    // now.
    EXPECT_EQ(newest->time, at(15, 15, 0));
    EXPECT_EQ(newest->size, 2u);
    EXPECT_FALSE(health::newestArchiveIn(""));
}

// The record names an archive that the noon sweep removed since: the folder's newest counts.
TEST_F(HealthOfFolder, RecordedArchiveThatIsGoneGivesWayToTheFolder) {
    Health& h = started();
    const std::string older = archive("2401151400 vorundb.zip", 7);
    const std::string newer = archive("2401151430 vorundb.zip", 8);
    // The record now names the 14:30 archive with the run's end time, 14:31.
    h.runEnded(good(newer, at(15, 14, 31), 8));
    // Only the file goes and the record stays, so the next start finds a record naming an archive
    // that is no longer there.
    fs::remove(folder() + "/2401151430 vorundb.zip");
    const Health& again = started();
    ASSERT_TRUE(again.lastGood());
    EXPECT_EQ(again.lastGood()->path, older);
    // Time and size are both those of the older file, its stamp's 14:00 and its 7 bytes; nothing
    // of the recorded 14:31 and 8 bytes may be mixed in.
    EXPECT_EQ(tray.toolTip(), std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-15 14:00, 7 B");
}

// ---- the record ----

TEST(HealthRecord, ReadsBackWhatItWrote) {
    health::Record r;
    // The size does not fit in 32 bits, so a narrower type on the way would change it.
    r.good = health::GoodArchive{"d:\\VORUN_BACKUP\\2401151430 vorundb.zip", at(15, 14, 31, 59), 123456789012ULL};
    // Holds what could break a file of key=value lines: both kinds of line break, the backslash
    // and an equals sign inside the value.
    r.failure = health::Failure{at(15, 15, 0, 1), "first line\r\nsecond \\ line\nthird=x"};
    r.trial = health::TrialResult{at(16, 0, 1), false, "c:\\VORUN_BACKUP\\2401160000 vorundb.zip", "한국어 이유"};
    r.second = SecondCopy{at(15, 14, 32), false, "\\\\nas\\shop\\2401151430 vorundb.zip", "폴더가 없습니다: \\\\nas\\shop\\"};
    const std::string text = health::formatRecord(r);
    // The search finds the reason's second line only if its break was written raw. The record's
    // own SECOND_ keys are in capitals and do not match.
    EXPECT_EQ(text.find("\nsecond"), std::string::npos) << "a line break in a value must not end the line";
    EXPECT_EQ(health::parseRecord(text), r);
    r.second->copied = true;
    // An empty reason must come back as an empty reason; only an absent reason line makes the part
    // incomplete, as the cut below shows.
    r.second->reason.clear();
    EXPECT_EQ(health::parseRecord(health::formatRecord(r)), r);
    // A copy's part without its reason line is left out, the others kept.
    std::string cut = health::formatRecord(r);
    // Cuts from this key to the end of the text. The trial survives because it is written before
    // the second copy; a part written after it would be lost too.
    cut.erase(cut.find("SECOND_REASON="));
    const health::Record parsed = health::parseRecord(cut);
    EXPECT_FALSE(parsed.second.has_value());
    EXPECT_EQ(parsed.trial, r.trial);
    // A record with no parts is valid and comes back with no parts.
    EXPECT_EQ(health::parseRecord(health::formatRecord({})), health::Record{});
}

TEST(HealthRecord, DamagedPartsAreLeftOut) {
    // A part counts only when all its keys are there and readable. These texts have no section
    // line, so the parser must do without one.
    const std::string good = "GOOD_ARCHIVE=c:\\VORUN_BACKUP\\2401151430 vorundb.zip\nGOOD_TIME=2024-01-15 14:31:00\nGOOD_SIZE=9\n";
    const std::string failure = "FAILURE_TIME=2024-01-15 15:00:00\nFAILURE_REASON=x\n";
    struct Case {
        const char* name;
        std::string text;
        bool good, failure;
    };
    // Each damaged part is paired with a whole one where possible, to show that the damage stays
    // within its part: a bad size drops the archive but keeps the failure after it, and a cut
    // failure keeps the archive before it.
    const Case cases[] = {
        {"empty", "", false, false},
        {"binary", std::string("\0\xff\xfe[HEALTH\x01", 10), false, false},
        {"both whole, LF only", good + failure, true, true},
        {"cut inside the failure", good + "FAILURE_TIME=2024-01-15 15:0", true, false},
        {"a time that is no time", good + "FAILURE_TIME=2024-13-15 15:00:00\nFAILURE_REASON=x\n", true, false},
        {"a size that is no number", "GOOD_ARCHIVE=a\nGOOD_TIME=2024-01-15 14:31:00\nGOOD_SIZE=9x\n" + failure, false, true},
        {"a part without its archive", "GOOD_TIME=2024-01-15 14:31:00\nGOOD_SIZE=9\n" + failure, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const health::Record r = health::parseRecord(c.text);
        EXPECT_EQ(r.good.has_value(), c.good);
        EXPECT_EQ(r.failure.has_value(), c.failure);
        // None of the texts holds a trial, so none may be made up from the damage.
        EXPECT_FALSE(r.trial);
    }
}

// A damaged record at start: the state comes from the folder, nothing is shown, and the next event
// writes a whole record again.
TEST_F(HealthOfFolder, DamagedRecordIsRebuiltFromTheFolder) {
    archive("2401151430 vorundb.zip", 10);
    // The record is cut inside the time and names an archive that does not exist, so neither its
    // path nor its time may reach the tip.
    testsupport::writeFile(recordPath(), "[HEALTH]\r\nGOOD_ARCHIVE=c:\\VORUN_BACKUP\\gone.zip\r\nGOOD_TIME=20");
    Health& h = started();
    EXPECT_EQ(h.state(), HealthState::Good);
    EXPECT_EQ(tray.toolTip(), std::string(kHint) + "\n백업 상태: 정상\n마지막 백업 24-01-15 14:30, 10 B");
    h.runEnded(failed(at(15, 15, 0), "x"));
    // The file is read straight after the event, so runEnded must have written it before
    // returning.
    EXPECT_EQ(health::parseRecord(testsupport::readFile(recordPath())).failure->reason, "x");
}

TEST(HealthTexts, ShortReasonIsTheFirstLineCut) {
    // Each of these characters takes three bytes in UTF-8, so the string is 100 characters but 300
    // bytes. It tells a limit counted in characters from one counted in bytes, which would also
    // risk splitting a character.
    const std::string hundredKorean = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "가";
        return s;
    }();
    struct Case {
        std::string in, out;
    };
    // Blank lines before the text are skipped and the spaces around it trimmed. Exactly 100
    // characters pass whole; with 102 the first 100 are kept and an ellipsis marks the cut.
    const Case cases[] = {
        {"one line", "one line"},
        {"\r\n  \n  first \r\nsecond", "first"},
        {hundredKorean, hundredKorean},
        {hundredKorean + "나다", hundredKorean + "…"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(health::shortReason(c.in), c.out) << c.in;
    EXPECT_EQ(health::formatSize(0), "0 B");
    // The last size in plain bytes. From 1024 on the units go up by 1024 and carry one decimal, so
    // 5 GB and 512 MB read as 5.5 GB.
    EXPECT_EQ(health::formatSize(1023), "1023 B");
    EXPECT_EQ(health::formatSize(1024), "1.0 KB");
    EXPECT_EQ(health::formatSize(345ULL * 1024 * 1024), "345.0 MB");
    EXPECT_EQ(health::formatSize(5ULL * 1024 * 1024 * 1024 + 512ULL * 1024 * 1024), "5.5 GB");
}

} // namespace
