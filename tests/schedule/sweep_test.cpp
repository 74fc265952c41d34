// Archive retention: the start-up and noon sweeps on backup folders the tests build.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "health/record.h"
#include "platform/files.h"
#include "schedule_fixture.h"

namespace {

namespace fs = std::filesystem;
using schedtest::at;
using schedtest::LocalTime;
using schedtest::Window;
using testsupport::exists;

enum class Sweep { Startup, Noon };

// The day of a time as an archive's name begins ("yymmdd").
std::string dayOf(const LocalTime& t) {
    char day[8];
    std::snprintf(day, sizeof day, "%02d%02d%02d", t.year % 100, t.month, t.day);
    return day;
}

// Three archives of each database on the day of `now` (00:01 to 00:03) in folder: the newest
// three of a database stay whatever their age, so behind these only the age decides.
void putNewestThree(const std::string& folder, const LocalTime& now) {
    for (const char* database : {"deliver_center", "vorundb"})
        for (const char* hhmm : {"0001", "0002", "0003"})
            testsupport::writeFile(folder + "/" + dayOf(now) + hhmm + " " + database + ".zip", "PK");
}

// Runs one sweep on whatever the test has put into the backup folder, beside three archives of
// each database of the sweep's day. The start-up sweep runs in the first show at `now`; the noon
// sweep at the first reading of 12:00 on now's day, with no backup run due, after a first show
// half an hour earlier (whose own sweep sees no more than those three).
class SweepWindow : public Window {
public:
    void prepare(Sweep sweep, LocalTime now, bool newestThree = true) {
        sweep_ = sweep;
        now_ = now;
        fs::create_directories(backupFolder());
        if (newestThree) putNewestThree(backupFolder(), now);
        if (sweep == Sweep::Noon) {
            start(at(now.year, now.month, now.day, 11, 30));
            ASSERT_EQ(testsupport::listDir(backupFolder()).size(), newestThree ? 6u : 0u);
        }
    }
    void sweep() {
        if (sweep_ == Sweep::Startup) {
            start(now_);
        } else {
            win->controls.scheduleCombo.setItemIndex(0);
            tick(at(now_.year, now_.month, now_.day, 12, 0));
        }
    }

private:
    Sweep sweep_ = Sweep::Startup;
    LocalTime now_;
};

std::string sweepName(Sweep s) { return s == Sweep::Startup ? "Startup" : "Noon"; }

// ---- the cut-off: its own day is kept, the day before deleted ----

struct CutoffCase {
    const char* name;
    Sweep sweep;
    LocalTime now;
    std::vector<std::string> kept, deleted;
};

class SweepCutoff : public ::testing::TestWithParam<CutoffCase> {};

TEST_P(SweepCutoff, KeepsTheCutoffDayDeletesTheDayBefore) {
    const CutoffCase& c = GetParam();
    SweepWindow w;
    w.prepare(c.sweep, c.now);
    for (const auto& n : c.kept) w.putArchive(n);
    for (const auto& n : c.deleted) w.putArchive(n);

    w.sweep();
    for (const auto& n : c.kept) EXPECT_TRUE(exists(w.inBackup(n))) << n << " deleted";
    for (const auto& n : c.deleted) EXPECT_FALSE(exists(w.inBackup(n))) << n << " kept";
    EXPECT_TRUE(w.shell.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dates, SweepCutoff,
    ::testing::Values(
        // 168 hours before 15 January 2024 10:00 is 8 January.
        CutoffCase{"StartupSevenDays",
                   Sweep::Startup,
                   at(2024, 1, 15, 10, 0),
                   {"2401080000 deliver_center.zip", "2401082359 vorundb.zip", "2401151000 deliver_center.zip"},
                   {"2401072359 deliver_center.zip", "2312310000 vorundb.zip"}},
        // 96 hours before 15 January 2024 12:00 is 11 January.
        CutoffCase{"NoonFourDays",
                   Sweep::Noon,
                   at(2024, 1, 15, 12, 0),
                   {"2401110000 deliver_center.zip", "2401151130 vorundb.zip"},
                   {"2401102359 deliver_center.zip", "2401080000 vorundb.zip"}},
        // Over the turn of the year the key still grows with the date; 2009 has a leading zero.
        CutoffCase{"StartupYearBoundary",
                   Sweep::Startup,
                   at(2025, 1, 3, 10, 0),
                   {"2412310900 deliver_center.zip", "2412270000 deliver_center.zip", "2501030900 vorundb.zip"},
                   {"2412262359 deliver_center.zip", "0912310000 deliver_center.zip"}},
        CutoffCase{"NoonYearBoundary",
                   Sweep::Noon,
                   at(2025, 1, 3, 12, 0),
                   {"2412300000 deliver_center.zip", "2501031100 vorundb.zip"},
                   {"2412292359 deliver_center.zip"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- what either sweep deletes and leaves, by kind of entry ----

enum class Kind { File, ReadOnlyFile, Folder };

struct EntryCase {
    const char* name;
    Kind kind;
    bool deleted;
};

const std::vector<EntryCase> kEntries = {
    {"2401010000 deliver_center.zip", Kind::File, true},
    {"2401010000 upper.ZIP", Kind::File, true},          // the wildcard ignores case
    {"2401010000 readonly.zip", Kind::ReadOnlyFile, false},  // read-only means kept
    {"000000.zip", Kind::File, true},                     // key 0
    {"$1E240 hex.zip", Kind::File, true},                 // key 123456
    {"2401010000 shop.fbk", Kind::File, false},           // not an archive
    {"vorundb_tmp.fdb", Kind::File, false},
    {"2401010000 folder.zip", Kind::Folder, false},       // folders are never listed
    {"2401150900 deliver_center.zip", Kind::File, false}, // today
};

class SweepEntries : public ::testing::TestWithParam<Sweep> {};

TEST_P(SweepEntries, DeletesOldArchivesOnlyWhateverTheirAttributes) {
    SweepWindow w;
    w.prepare(GetParam(), at(2024, 1, 15, 10, 0));
    for (const auto& e : kEntries) {
        const std::string path = w.inBackup(e.name);
        if (e.kind == Kind::Folder) {
            fs::create_directory(path);
        } else {
            testsupport::writeFile(path, "PK");
            if (e.kind == Kind::ReadOnlyFile) {
                testsupport::makeReadOnly(path);
            }
        }
    }
    w.sweep();
    for (const auto& e : kEntries) EXPECT_EQ(exists(w.inBackup(e.name)), !e.deleted) << e.name;
    EXPECT_TRUE(w.shell.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(BothSweeps, SweepEntries, ::testing::Values(Sweep::Startup, Sweep::Noon),
                         [](const auto& p) { return sweepName(p.param); });

// ---- names are file names: a sweep touches exactly the entry it listed, in the backup folder ----

// What a local user who can write the backup folder may plant there, against what each sweep may
// touch. Every name here carries an old date.
TEST_P(SweepEntries, HostileNamesTouchNothingButTheListedEntry) {
    SweepWindow w;
    w.prepare(GetParam(), at(2024, 1, 15, 10, 0));
    const std::string drive = w.drives.drive('c');
    testsupport::TempDir outside;

    // "240101\..\..\victim.zip": joined to the folder, its separators would climb out of it.
    // (Windows has no such name: there the backslash is a separator.)
    const bool climbing = testsupport::backslashInNames();
    fs::create_directory(w.inBackup("240101"));
    const std::string victim = drive + "/victim.zip";
    testsupport::writeFile(victim, "not an archive of the backup folder");
    if (climbing) testsupport::writeFile(w.inBackup("240101\\..\\..\\victim.zip"), "PK");
    // A leading blank: the entry listed goes, not the file of the name without it.
    testsupport::writeFile(w.inBackup(" 2401010000 lead.zip"), "PK");
    testsupport::writeFile(w.inBackup("2401150900 lead.zip"), "PK");
    // Links to a file and to a folder outside: the link may go, never what it leads to.
    testsupport::writeFile(outside / "2401010000 target.zip", "outside");
    const bool links = testsupport::makeSymlink(outside / "2401010000 target.zip", w.inBackup("2401010000 file-link.zip"));
    fs::create_directory(outside / "folder");
    testsupport::writeFile(outside / "folder/2401010000 inner.zip", "outside");
    if (links) testsupport::makeSymlink(outside / "folder", w.inBackup("2401010000 folder-link.zip"));

    w.sweep();

    EXPECT_EQ(testsupport::readFile(victim), "not an archive of the backup folder");
    if (climbing) {
        EXPECT_TRUE(exists(w.inBackup("240101\\..\\..\\victim.zip"))) << "a name with separators is skipped";
    }
    EXPECT_FALSE(exists(w.inBackup(" 2401010000 lead.zip")));
    EXPECT_TRUE(exists(w.inBackup("2401150900 lead.zip")));
    EXPECT_EQ(testsupport::readFile(outside / "2401010000 target.zip"), "outside");
    EXPECT_EQ(testsupport::readFile(outside / "folder/2401010000 inner.zip"), "outside");
    if (links) {
        EXPECT_FALSE(fs::is_symlink(w.inBackup("2401010000 file-link.zip")));
        EXPECT_TRUE(fs::is_symlink(w.inBackup("2401010000 folder-link.zip"))) << "a folder is never listed";
    }
    EXPECT_TRUE(w.shell.boxes.empty());
}

// ---- the second destination: the same rules and cut-off, our archives' names only ----

TEST_P(SweepEntries, SecondDestinationGetsTheSameRulesOnOurArchivesOnly) {
    SweepWindow w;
    const std::string second = w.drives.path() + "/second";
    fs::create_directories(second);
    w.writeSettings("SD=" + second + "\r\n");
    w.prepare(GetParam(), at(2024, 1, 15, 10, 0));
    struct Entry {
        const char* name;
        bool deleted;
    } const entries[] = {
        {"2401010000 deliver_center.zip", true},
        {"2401072359 VORUNDB.ZIP", true},           // our name, whatever the case
        {"2401150900 vorundb.zip", false},          // today
        {"000000.zip", false},                      // the backup folder's rule would take it: not ours
        {"2401010000 holiday photos.zip", false},
        {"2401010000 vorundb.zip.old", false},     // no archive
    };
    putNewestThree(second, at(2024, 1, 15, 10, 0));
    for (const Entry& e : entries) {
        testsupport::writeFile(second + "/" + e.name, "PK");
        w.putArchive(e.name);
    }
    w.sweep();
    // The cut-off is the backup folder's: for the start 8 January, for noon 11 January.
    for (const Entry& e : entries) EXPECT_EQ(exists(second + "/" + e.name), !e.deleted) << e.name;
    EXPECT_FALSE(exists(w.inBackup("000000.zip"))) << "the backup folder keeps its own rule";
    EXPECT_FALSE(exists(w.inBackup("2401010000 holiday photos.zip")));
    EXPECT_TRUE(w.shell.boxes.empty());
}

TEST_P(SweepEntries, MissingSecondDestinationIsPassedOverInSilence) {
    SweepWindow w;
    w.writeSettings("SD=e\r\n");  // a drive that is not there
    w.prepare(GetParam(), at(2024, 1, 15, 10, 0));
    w.putArchive("2401010000 vorundb.zip");
    w.sweep();
    EXPECT_FALSE(exists(w.inBackup("2401010000 vorundb.zip")));
    EXPECT_FALSE(exists(w.drives.path() + "/e"));
    EXPECT_TRUE(w.shell.boxes.empty());
    EXPECT_TRUE(w.shell.notices.empty());
}

// ---- what stays whatever its age: the newest three of each database, the newest good one ----

struct KeptCase {
    const char* name;
    Sweep sweep;
    std::vector<std::string> archives;  // put in the backup folder and in the second destination
    const char* good;                    // the record's newest good archive and its copy ("": none)
    std::vector<std::string> kept;       // what stays in both; every other archive goes
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class SweepKeeps : public ::testing::TestWithParam<KeptCase> {};

// Both folders get the same archives; what stays of them stays by this rule alone (every one is
// older than the cut-off), and the log names each, once per folder.
TEST_P(SweepKeeps, TheNewestOfEachDatabaseAndTheNewestGoodOneWhateverTheirAge) {
    const KeptCase& c = GetParam();
    SweepWindow w;
    const std::string second = w.drives.path() + "/second";
    fs::create_directories(second);
    w.writeSettings("SD=" + second + "\r\n");
    if (*c.good) {
        health::Record record;
        record.good = health::GoodArchive{"c:\\VORUN_BACKUP\\" + std::string(c.good), at(2024, 1, 1, 9, 0), 2};
        record.second = SecondCopy{at(2024, 1, 1, 9, 0), true, second + "/" + c.good, ""};
        testsupport::writeFile(w.exe / "backup_health.ini", health::formatRecord(record));
    }
    w.prepare(c.sweep, at(2024, 1, 15, 10, 0), false);
    for (const auto& n : c.archives) {
        w.putArchive(n);
        testsupport::writeFile(second + "/" + n, "PK");
    }
    w.sweep();

    std::vector<std::string> kept = c.kept;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(testsupport::listDir(w.backupFolder()), kept);
    EXPECT_EQ(testsupport::listDir(second), kept);
    const std::vector<std::string> lines = w.win->controls.activityLog.lines();
    // Once in each folder: the backup folder's path, and the second destination's as s.ini names it.
    const std::string keptLine = ">보관 기간이 지났지만 최근 백업이라 남겨 두었습니다: ";
    for (const auto& n : c.kept) {
        const auto logged = [&](const std::string& folder) {
            return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                const auto at = line.find(keptLine);
                return at != std::string::npos && line.size() > n.size() && line.compare(line.size() - n.size(), n.size(), n) == 0 &&
                       line.compare(at + keptLine.size(), folder.size(), folder) == 0;
            });
        };
        EXPECT_EQ(logged("c:\\VORUN_BACKUP\\"), 1) << n;
        EXPECT_EQ(logged(second), 1) << n;
    }
    EXPECT_TRUE(w.shell.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepKeeps,
    ::testing::Values(
        // Four days of failed runs: nothing newer than the cut-off (noon: 11 January).
        KeptCase{"DaysOfFailedRunsAtNoon",
                 Sweep::Noon,
                 {"2401070900 vorundb.zip", "2401080900 vorundb.zip", "2401090900 vorundb.zip", "2401100900 vorundb.zip"},
                 "",
                 {"2401080900 vorundb.zip", "2401090900 vorundb.zip", "2401100900 vorundb.zip"}},
        // Each database its own three, the stamp's time deciding within a day.
        KeptCase{"EachDatabaseItsOwnThreeAtTheStart",
                 Sweep::Startup,
                 {"2401010800 deliver_center.zip", "2401010900 deliver_center.zip", "2401011000 deliver_center.zip",
                  "2401011100 deliver_center.zip", "2401020900 vorundb.zip", "2401030900 vorundb.zip"},
                 "",
                 {"2401010900 deliver_center.zip", "2401011000 deliver_center.zip", "2401011100 deliver_center.zip",
                  "2401020900 vorundb.zip", "2401030900 vorundb.zip"}},
        // The newest good one stays behind three newer ones (and so does its copy).
        KeptCase{"TheNewestGoodOneBehindThreeNewer",
                 Sweep::Startup,
                 {"2312300900 vorundb.zip", "2312310900 vorundb.zip", "2401010900 vorundb.zip", "2401020900 vorundb.zip",
                  "2401030900 vorundb.zip"},
                 "2312310900 vorundb.zip",
                 {"2312310900 vorundb.zip", "2401010900 vorundb.zip", "2401020900 vorundb.zip", "2401030900 vorundb.zip"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Names that are not our archives' are never counted among a database's newest: the backup folder
// loses them by their age alone.
TEST(SweepKeepsOurs, OtherNamesAreNotCountedAmongTheNewest) {
    SweepWindow w;
    w.prepare(Sweep::Startup, at(2024, 1, 15, 10, 0), false);
    for (const char* n : {"000000.zip", "2401010000 shop.zip", "2401010000 vorundb.zip.zip", "2401020900 vorundb.zip"})
        w.putArchive(n);
    w.sweep();
    EXPECT_EQ(testsupport::listDir(w.backupFolder()), std::vector<std::string>{"2401020900 vorundb.zip"});
}

// ---- the date key of a name: its first six characters as an integer ----

// The noon sweep passes over names that do not convert, so one folder shows them all. The cut-off
// key on 15 January 2024 is 240111.
TEST(SweepDateKey, FirstSixCharactersConvertAsDecimalOrHexadecimal) {
    struct NameCase {
        const char* name;
        bool deleted;
    };
    const std::vector<NameCase> names = {
        {"$1e240 lower hex.zip", true},  // 123456
        {"x1E240.zip", true},            // 123456
        {"X1E240 b.zip", true},
        {"0x1E24.zip", true},            // 7716
        {"0X1e24 b.zip", true},
        {"-00001.zip", true},            // -1
        {"+00001.zip", true},
        {"240110가나.zip", true},         // a Korean name behind an old date
        {"999999.zip", false},           // far in the future
        {"$FFFFF.zip", false},           // 1048575
        {"2401111200 deliver_center.zip", false},
        {"backup.zip", false},           // does not convert
        {"1E240 decimal.zip", false},
        {"24010.zip", false},            // "24010." is no number
        {"0x.zip", false},
        {"가나다라마바 old.zip", false},
        {"2401 01.zip", false},
        {".240101 dotted.zip", false},
    };
    SweepWindow w;
    w.prepare(Sweep::Noon, at(2024, 1, 15, 12, 0));
    for (const auto& n : names) w.putArchive(n.name);
    w.sweep();
    for (const auto& n : names) EXPECT_EQ(exists(w.inBackup(n.name)), !n.deleted) << n.name;
    EXPECT_TRUE(w.shell.boxes.empty());
}

// ---- a name that does not convert: the start-up pass ends, the noon pass goes on ----

TEST(SweepBadName, EndsTheStartupPassAndIsSkippedAtNoon) {
    Window w;
    fs::create_directories(w.backupFolder());
    std::vector<std::string> old;
    char name[64];
    // Old by either reading of the name: a date, or a hex number ("x1E240" is 123456). Where the
    // file system lists names sorted (NTFS), the hex ones come after "backup.zip". (None is one of
    // our archives' names, whose newest three would stay whatever their age.)
    const auto addOld = [&](int i) {
        std::snprintf(name, sizeof name, i % 2 ? "x1E240 %02d.zip" : "24010100%02d shop.zip", i);
        old.push_back(w.putArchive(name));
    };
    for (int i = 0; i < 4; ++i) addOld(i);
    const std::string bad = w.putArchive("backup.zip");
    for (int i = 4; i < 8; ++i) addOld(i);

    // The pass follows the file system's order; add old archives until some are listed before
    // the bad name and some after it.
    std::vector<std::string> listed;
    for (int i = 8;; ++i) {
        listed.clear();
        platform::listFiles(w.backupFolder() + "/", "*.zip", listed);
        const auto pos = std::find(listed.begin(), listed.end(), "backup.zip");
        ASSERT_NE(pos, listed.end());
        if (pos != listed.begin() && pos + 1 != listed.end()) break;
        ASSERT_LT(i, 60) << "the file system keeps listing backup.zip at an end";
        addOld(i);
    }
    const auto badAt = std::find(listed.begin(), listed.end(), "backup.zip");
    const std::vector<std::string> before(listed.begin(), badAt), after(badAt + 1, listed.end());

    w.start(at(2024, 1, 15, 9, 0));
    for (const auto& n : before) EXPECT_FALSE(exists(w.inBackup(n))) << n << " listed before backup.zip";
    for (const auto& n : after) EXPECT_TRUE(exists(w.inBackup(n))) << n << " listed after backup.zip";

    w.win->controls.scheduleCombo.setItemIndex(0);
    w.tick(at(2024, 1, 15, 12, 0));
    for (const auto& p : old) EXPECT_FALSE(exists(p)) << p;
    EXPECT_TRUE(exists(bad));
    EXPECT_TRUE(w.shell.boxes.empty());
}

// ---- hidden files are listed ----

// Hidden files are listed like any other (on POSIX: names with a leading dot).
TEST(SweepListing, IncludesHiddenFiles) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / ".hidden.zip", "PK");
    testsupport::writeFile(dir / "2401010000 shown.zip", "PK");
    fs::create_directory(dir / "2401010000 folder.zip");
    std::vector<std::string> listed;
    platform::listFiles(dir.path() + "/", "*.zip", listed);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{".hidden.zip", "2401010000 shown.zip"}));
}

// ---- no backup folder to sweep ----

TEST(SweepMissingFolder, NeitherSweepDoesAnything) {
    // No drive C: the backup folder cannot even be created.
    Window w("d");
    if (exists(w.drives.drive('c') + "/")) GTEST_SKIP() << "drive c is this system's own and always there";
    w.start(at(2024, 1, 15, 11, 30));
    EXPECT_TRUE(w.win->controls.clock.active());
    w.tick(at(2024, 1, 15, 12, 0));
    EXPECT_FALSE(exists(w.backupFolder()));
    EXPECT_TRUE(w.shell.boxes.empty());
}

TEST(SweepMissingFolder, NoonSweepAfterTheFolderWasRemoved) {
    Window w;
    w.start(at(2024, 1, 15, 11, 30));
    fs::remove_all(w.backupFolder());
    w.tick(at(2024, 1, 15, 12, 0));
    EXPECT_FALSE(exists(w.backupFolder()));
    EXPECT_TRUE(w.shell.boxes.empty());
}

} // namespace
