// The daily trial restore against the real Firebird (embedded): a good archive passes, a damaged or
// cut one fails with its reason, nothing is left in the temporary folder either way, the archive is
// never changed; and in the program: once a day, at a clock minute, never during a run, not in quiet
// hours, not at all with TR=0.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/free_space.h"
#include "core/texts.h"
#include "fbservice/messages.h"
#include "fixture.h"
#include "health/trial_restore.h"
#include "platform/terminal.h"
#include "support/libraries.h"
#include "support/scoped_env.h"
#include "zip/messages.h"
#include "zip/zipwriter.h"

namespace {

namespace fs = std::filesystem;
using coretest::Harness;
using testsupport::ScopedEnv;
using testsupport::shellQuote;
using testsupport::TempDir;

std::string gbakBackup(const TempDir& dir, int rows) {
    const std::string fdb = dir / "source.fdb";
    const std::string fbk = dir / "source.fbk";
    testsupport::createDatabase(fdb, rows);
    std::string out;
    if (testsupport::run("gbak -b " + shellQuote(fdb) + " " + shellQuote(fbk), &out) != 0)
        throw std::runtime_error("gbak: " + out);
    return fbk;
}

// Archives as the program writes them, made once: a good one, and good zips of what is no whole
// backup. Kept as bytes: the folder they are made in goes when they are read (the test programs
// end without running static destructors).
class Archives {
public:
    static const Archives& get() {
        static const Archives archives;
        return archives;
    }
    std::string good, zip64, notABackup, cutBackup;

private:
    Archives() {
        const TempDir dir;
        const std::string fbk = gbakBackup(dir, 40);
        good = testsupport::readFile(zipped(dir, fbk, "good"));
        zip64 = testsupport::readFile(zip64Records(dir, fbk));
        testsupport::writeFile(dir / "x.fbk", std::string(64 * 1024, 'x'));
        notABackup = testsupport::readFile(zipped(dir, dir / "x.fbk", "x"));
        const std::string whole = testsupport::readFile(fbk);
        testsupport::writeFile(dir / "cut.fbk", whole.substr(0, whole.size() * 2 / 3));
        cutBackup = testsupport::readFile(zipped(dir, dir / "cut.fbk", "cut"));
    }
    static std::string zipped(const TempDir& dir, const std::string& fbk, const std::string& name) {
        const std::string archive = dir / (name + ".zip");
        zip::writeSingleEntry(archive, fbk, "2401151430 vorundb.fbk");
        return archive;
    }
    // The same entry with every size and offset in ZIP64 records, as the writer lays out an archive
    // past 4 GiB (too large to make here).
    static std::string zip64Records(const TempDir& dir, const std::string& fbk) {
        static const char* const script = R"(
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
c = zlib.compressobj(6, zlib.DEFLATED, -15)
comp = c.compress(data) + c.flush()
crc = zlib.crc32(data) & 0xffffffff
name = b'2401151430 vorundb.fbk'
lx = struct.pack('<HHQQ', 1, 16, len(data), len(comp))
local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, 0, 0x21, crc, 0xffffffff, 0xffffffff, len(name), len(lx)) + name + lx
cx = struct.pack('<HHQQQ', 1, 24, len(data), len(comp), 0)
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 8, 0, 0x21, crc, 0xffffffff, 0xffffffff,
                      len(name), len(cx), 0, 0, 0, 0, 0xffffffff) + name + cx
at = len(local) + len(comp)
end64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, len(central), at)
locator = struct.pack('<IIQI', 0x07064b50, 0, at + len(central), 1)
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xffff, 0xffff, 0xffffffff, 0xffffffff, 0)
open(sys.argv[2], 'wb').write(local + comp + central + end64 + locator + end)
)";
        const std::string archive = dir / "zip64.zip";
        std::string out;
        if (testsupport::run("python3 -c " + shellQuote(script) + " " + shellQuote(fbk) + " " + shellQuote(archive), &out) != 0)
            throw std::runtime_error("python3: " + out);
        return archive;
    }
};

std::string flippedInTheMiddle(std::string zip) {
    const std::size_t at = zip.size() / 2;
    for (std::size_t i = at; i < at + 16; ++i) zip[i] = static_cast<char>(~zip[i]);
    return zip;
}

// An archive of ours (one entry, no comment, no ZIP64) whose headers both record another value in
// one field, the same in each: at `local` in the local header, `central` in the central record.
std::string recordedOtherwise(std::string zip, std::size_t local, std::size_t central) {
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(zip[at + i]);
        return v;
    };
    const std::size_t record = u32(zip.size() - 22 + 16);  // the end record names the central record
    const std::uint32_t other = u32(local) + 1;
    for (const std::size_t at : {local, record + central})
        for (std::size_t i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(other >> (8 * i));
    return zip;
}

std::string twoEntries(const std::string& good, const TempDir& dir) {
    const std::string path = dir / "two.zip";
    testsupport::writeFile(path, good);
    std::string out;
    if (testsupport::run("python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], \"a\").writestr(\"b.fbk\", b\"x\")' " +
                             shellQuote(path),
                         &out) != 0)
        throw std::runtime_error("python3: " + out);
    return testsupport::readFile(path);
}

struct ArchiveCase {
    const char* name;
    std::string bytes;
    bool passes;
    // What the reason begins with, the archive's name in it: one of these, or Firebird's own text
    // (none given here).
    std::vector<std::string> reasons;
};

class TrialRestoreOfAnArchive : public testing::Test {
protected:
    // As main() does: a restore of a cut backup file must not wait for an answer on a terminal.
    void SetUp() override { platform::leaveTerminal(); }
    TempDir folder, temp;
    testsupport::RecordingShell shell;
    testsupport::InlineJobs jobs{shell};
};

TEST_F(TrialRestoreOfAnArchive, GoodPassesDamagedFailsWithItsReasonAndNothingStays) {
    const Archives& a = Archives::get();
    namespace msg = zip::messages;
    const std::string archive = folder / "2401151430 vorundb.zip";
    // The zip library's reason for what is wrong with the archive, after the archive's name.
    const auto zipReason = [&](const std::string& reason) { return msg::kExtractFailed + "\"" + archive + "\": " + reason; };
    const ArchiveCase cases[] = {
        {"good", a.good, true, {}},
        {"good, in ZIP64 records", a.zip64, true, {}},
        {"a flipped run of bytes", flippedInTheMiddle(a.good), false,
         {zipReason(msg::kCheckBadData), zipReason(msg::kCheckCrc), zipReason(msg::kCheckSize),
          zipReason(msg::kCheckDataLength)}},
        {"a CRC-32 its data does not have", recordedOtherwise(a.good, 14, 16), false, {zipReason(msg::kCheckCrc)}},
        {"a size its data does not have", recordedOtherwise(a.good, 22, 24), false, {zipReason(msg::kCheckSize)}},
        {"cut in the middle", a.good.substr(0, a.good.size() / 2), false, {zipReason(msg::kCheckCut)}},
        {"cut before its last byte", a.good.substr(0, a.good.size() - 1), false, {zipReason(msg::kCheckNoEnd)}},
        {"empty", "", false, {zipReason(msg::kCheckEmpty)}},
        {"two entries", twoEntries(a.good, folder), false, {zipReason(msg::kCheckEntryCount)}},
        {"a whole zip of no backup", a.notABackup, false, {}},
        {"a whole zip of a cut backup", a.cutBackup, false, {fbservice::messages::kBackupFileCut + archive}},
    };
    fbservice::ClientLibrary library;
    library.path = testsupport::clientLibraryPath();
    health::TrialRestore trial(library, shell, jobs, "", temp.path());
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(archive, c.bytes);
        const platform::LocalTime when{2024, 1, 16, 0, 1, 0};
        const health::TrialResult r = trial.run(archive, when);
        EXPECT_EQ(r.passed, c.passes) << r.reason;
        EXPECT_EQ(r.time, when);
        EXPECT_EQ(r.archive, archive);
        EXPECT_EQ(testsupport::listDir(temp.path()), std::vector<std::string>{}) << "the scratch folder stays";
        EXPECT_EQ(testsupport::readFile(archive), c.bytes) << "the archive was changed";
        if (c.passes) {
            EXPECT_EQ(r.reason, "");
            continue;
        }
        ASSERT_FALSE(r.reason.empty());
        if (c.reasons.empty()) {
            // Firebird's own refusal, or the check that the restore ran to its end: the archive
            // itself was whole.
            EXPECT_NE(r.reason.rfind(zip::messages::kExtractFailed, 0), 0u) << r.reason;
        } else {
            bool known = false;
            for (const std::string& prefix : c.reasons) known = known || r.reason.rfind(prefix, 0) == 0;
            EXPECT_TRUE(known) << r.reason;
        }
    }
}

// A restore that runs to its end can still make an unsound database: Firebird's validation, the
// header read, then the indexes left inactive, fail the trial with a Korean lead and the service's own words, on the first line
// (the tool tip's); nothing stays behind either way.
TEST_F(TrialRestoreOfAnArchive, RestoredDatabaseIsValidatedAndReadForUse) {
    struct After {
        const char* name;
        std::function<void(const std::string&)> spoil;
        std::string reason;  // what the reason begins with; empty: the trial passes
    };
    const After cases[] = {
        {"untouched", nullptr, ""},
        // Some engines (the server, the 32-bit one) tell the summary's first line alone, without
        // its counts.
        {"a data page damaged", testsupport::damageDataPage,
         std::string(texts::kTrialValidationFailed) + "Summary of validation errors"},
        {"left in single-user maintenance", testsupport::markSingleUserMaintenance,
         std::string(texts::kTrialDatabaseUnreadable) + fbservice::messages::kDatabaseNotOnline},
        // As a restore that could not build an index leaves it.
        {"an index left inactive",
         [](const std::string& database) {
             testsupport::query(database, "CREATE INDEX IX_CUSTOMER ON ORDERS (CUSTOMER); ALTER INDEX IX_CUSTOMER INACTIVE; COMMIT;");
         },
         "복원한 데이터베이스에 쓰이지 않는(비활성) 인덱스가 1개 남아 있습니다."},
    };
    const std::string archive = folder / "2401151430 vorundb.zip";
    testsupport::writeFile(archive, Archives::get().good);
    fbservice::ClientLibrary library;
    library.path = testsupport::clientLibraryPath();
    health::TrialRestore trial(library, shell, jobs, "", temp.path());
    for (const After& c : cases) {
        SCOPED_TRACE(c.name);
        std::string restored;
        trial.afterRestore = [&](const std::string& database) {
            restored = database;
            if (c.spoil) c.spoil(database);
        };
        const health::TrialResult r = trial.run(archive, {2024, 1, 16, 0, 1, 0});
        EXPECT_FALSE(restored.empty()) << "the restore did not end";
        EXPECT_EQ(r.passed, c.reason.empty()) << r.reason;
        EXPECT_EQ(r.reason.rfind(c.reason, 0), 0u) << r.reason;
        EXPECT_EQ(r.reason.find('\n'), std::string::npos) << r.reason;
        EXPECT_EQ(testsupport::listDir(temp.path()), std::vector<std::string>{}) << "the scratch folder stays";
        EXPECT_EQ(testsupport::readFile(archive), Archives::get().good) << "the archive was changed";
    }
}

// A temporary folder that cannot take the scratch folder: a failure with its reason, not a throw.
TEST_F(TrialRestoreOfAnArchive, UnusableTemporaryFolderIsTheReason) {
    testsupport::writeFile(folder / "a.zip", Archives::get().good);
    testsupport::writeFile(temp / "file", "");
    fbservice::ClientLibrary library;
    library.path = testsupport::clientLibraryPath();
    health::TrialRestore trial(library, shell, jobs, "", temp / "file");
    const health::TrialResult r = trial.run(folder / "a.zip", {});
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, std::string(texts::kScratchFolderFailed) + (temp / "file")) << r.reason;
}

// The temporary folder is usually on the system's drive, where the shop's database grows too: a
// trial whose backup file and restored database would not fit there (with room to spare) is not
// tried, and says so with the figures; nothing is unpacked, and the archive is untouched.
TEST_F(TrialRestoreOfAnArchive, NoRoomInTheTemporaryFolderIsTheReasonWithTheFigures) {
    // The good archive in ZIP64 records, its local header declaring a petabyte of backup file.
    std::string huge = Archives::get().zip64;
    constexpr std::uint64_t kDeclared = std::uint64_t{1} << 50;
    const std::size_t sizeField = 30 + std::string("2401151430 vorundb.fbk").size() + 4;
    for (std::size_t i = 0; i < 8; ++i) huge[sizeField + i] = static_cast<char>(kDeclared >> (8 * i));
    const std::string archive = folder / "2401151430 vorundb.zip";
    testsupport::writeFile(archive, huge);
    fbservice::ClientLibrary library;
    library.path = testsupport::clientLibraryPath();
    health::TrialRestore trial(library, shell, jobs, "", temp.path());
    const health::TrialResult r = trial.run(archive, {2024, 1, 16, 0, 1, 0});
    EXPECT_FALSE(r.passed);
    const std::string lead = free_space::shortageMessage(temp.path(), free_space::neededForTrial(kDeclared), 0,
                                                         free_space::Work::TrialRestore);
    const std::string upToTheFree = lead.substr(0, lead.rfind(std::string(texts::kSpaceFree)) + texts::kSpaceFree.size());
    EXPECT_EQ(r.reason.rfind(upToTheFree, 0), 0u) << r.reason;
    EXPECT_EQ(testsupport::listDir(temp.path()), std::vector<std::string>{});
    EXPECT_EQ(testsupport::readFile(archive), huge);
}

// A trial killed midway leaves its scratch folder: the next trial removes it, and only it. A link
// named like one stays, and what it leads to is untouched; a file of such a name stays.
TEST_F(TrialRestoreOfAnArchive, EarlierScratchFoldersGoLinksAndOtherEntriesStay) {
    testsupport::writeFile(folder / "a.zip", Archives::get().good);
    const std::string leftover = temp / "vorun_backup-trial-0123456789ab";
    fs::create_directories(leftover + "/inner");
    testsupport::writeFile(leftover + "/trial.fbk", "records");
    testsupport::writeFile(leftover + "/inner/trial.fdb", "records");
    const std::string target = folder / "elsewhere";
    fs::create_directories(target);
    testsupport::writeFile(target + "/kept", "kept");
    const bool linked = testsupport::makeSymlink(target, temp / "vorun_backup-trial-fedcba987654");
    testsupport::writeFile(temp / "vorun_backup-trial-aaaaaaaaaaaa", "a file of ours' name");
    fs::create_directories(temp / "vorun_backup-trial-other");

    fbservice::ClientLibrary library;
    library.path = testsupport::clientLibraryPath();
    health::TrialRestore trial(library, shell, jobs, "", temp.path());
    const health::TrialResult r = trial.run(folder / "a.zip", {});
    EXPECT_TRUE(r.passed) << r.reason;

    std::vector<std::string> staying{"vorun_backup-trial-aaaaaaaaaaaa", "vorun_backup-trial-other"};
    if (linked) staying.insert(staying.begin() + 1, "vorun_backup-trial-fedcba987654");
    EXPECT_EQ(testsupport::listDir(temp.path()), staying);
    EXPECT_EQ(testsupport::listDir(target), std::vector<std::string>{"kept"});
    EXPECT_EQ(testsupport::readFile(target + "/kept"), "kept");
}

// ---- in the program ----

using coretest::kStoreIni;

class DailyTrial : public testing::Test {
protected:
    void SetUp() override {
        platform::leaveTerminal();
        coretest::makeStoreInstallation(app, 30);
    }
    void start(const std::string& ini = kStoreIni) {
        app.writeIni(ini);
        app.start();
    }
    App& w() { return *app.w; }
    // One reading of the clock at t.
    void tick(platform::LocalTime t) {
        app.clock.time = t;
        w().onClockTick();
    }
    std::optional<health::TrialResult> trial() const { return app.w->health().record().trial; }
    bool tempEmpty() const { return testsupport::listDir(temp.path()).empty(); }

    Harness app;
    TempDir temp;
    // The system's temporary folder, as the program takes it.
    ScopedEnv tmpdir{"TMPDIR", temp.path()};
    ScopedEnv tmp{"TMP", temp.path()};
    ScopedEnv tempEnv{"TEMP", temp.path()};
};

TEST_F(DailyTrial, NotDuringARunThenAtTheNextMinuteOnceADay) {
    start();
    const std::string database = app.drive('c') + "/vorun/vorundb.fdb";
    w().onBackupNowClicked();  // 14:30
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;

    // The next minute comes while a second run works: the clock takes no reading then, and no
    // trial starts beside the run.
    bool trialDuringRun = true, tempUsedDuringRun = true, readDuringRun = true;
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    app.shell.whileProcessing = [&] {
        tick({2024, 1, 15, 14, 31, 0});
        readDuringRun = w().controls.clock.minute() == 31;
        trialDuringRun = trial().has_value();
        tempUsedDuringRun = !tempEmpty();
    };
    w().onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_FALSE(readDuringRun);
    EXPECT_FALSE(trialDuringRun);
    EXPECT_FALSE(tempUsedDuringRun);
    const std::string newest = "c:\\VORUN_BACKUP\\2401151431 vorundb.zip";
    ASSERT_EQ(app.backups(), (std::vector<std::string>{"2401151430 vorundb.zip", "2401151431 vorundb.zip"}));
    const std::string archiveBytes = testsupport::readFile(app.backupFolder() + "/2401151431 vorundb.zip");
    const std::string live = coretest::dataOf(database);

    // The first reading after the run is the new minute's, with no run under way: the trial.
    tick({2024, 1, 15, 14, 31, 30});
    ASSERT_TRUE(trial());
    EXPECT_TRUE(trial()->passed) << trial()->reason;
    EXPECT_EQ(trial()->archive, newest);
    EXPECT_EQ(trial()->time, (platform::LocalTime{2024, 1, 15, 14, 31, 30}));
    EXPECT_NE(w().controls.trayIcon.toolTip().find("\n복원검증 정상 24-01-15 14:31"), std::string::npos)
        << w().controls.trayIcon.toolTip();
    EXPECT_TRUE(tempEmpty());
    // What it must never touch.
    EXPECT_EQ(testsupport::readFile(app.backupFolder() + "/2401151431 vorundb.zip"), archiveBytes);
    EXPECT_EQ(coretest::dataOf(database), live);
    EXPECT_FALSE(testsupport::exists(app.exe / "rorodidi.fdb"));
    EXPECT_TRUE(app.shell.boxes.empty());
    EXPECT_TRUE(app.shell.notices.empty());
    EXPECT_EQ(w().controls.activityLog.lines().size(), 4u) << "the trial writes no log line";

    // Once a day, a restart included.
    tick({2024, 1, 15, 14, 32, 0});
    tick({2024, 1, 15, 23, 59, 0});
    EXPECT_EQ(trial()->time, (platform::LocalTime{2024, 1, 15, 14, 31, 30}));
    app.w.reset();
    app.clock.time = {2024, 1, 15, 23, 59, 10};
    app.start();
    tick({2024, 1, 16, 0, 0, 0});
    // A new day: the first minute of it.
    EXPECT_EQ(trial()->time, (platform::LocalTime{2024, 1, 16, 0, 0, 0}));
    EXPECT_TRUE(trial()->passed) << trial()->reason;
    EXPECT_TRUE(tempEmpty());
}

// Quiet hours forbid automatic work from 18 to 22 o'clock; the trial waits for a minute outside.
TEST_F(DailyTrial, QuietHoursAndTheSettingDecide) {
    start();
    w().onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    struct Hour {
        bool quiet;
        int hour;
        bool starts;
    };
    const Hour hours[] = {{true, 18, false}, {true, 21, false}, {true, 22, true}, {false, 19, true}, {true, 17, true}};
    int day = 16;
    for (const Hour& h : hours) {
        SCOPED_TRACE(std::to_string(h.hour) + (h.quiet ? " quiet" : ""));
        w().controls.quietHoursCheck.setChecked(h.quiet);
        const platform::LocalTime t{2024, 1, day++, h.hour, 5, 0};
        tick(t);
        EXPECT_EQ(trial() && trial()->time == t, h.starts);
        if (trial()) {
            EXPECT_TRUE(trial()->passed) << trial()->reason;
        }
    }
    EXPECT_TRUE(tempEmpty());
}

TEST_F(DailyTrial, TheSettingTurnsItOffAndAMissingKeyMeansOn) {
    struct Setting {
        const char* line;
        bool on;
    };
    for (const Setting& s : {Setting{"TR=0\r\n", false}, Setting{"TR=1\r\n", true}, Setting{"", true},
                             Setting{"TR= 0 \r\n", false}, Setting{"TR=x\r\n", true}}) {
        SCOPED_TRACE(s.line);
        app.w.reset();
        std::filesystem::remove_all(app.backupFolder());
        std::filesystem::remove(app.exe / "backup_health.ini");
        app.clock.time = {2024, 1, 15, 14, 30, 0};
        start(std::string(kStoreIni) + s.line);
        EXPECT_EQ(w().state().trialRestore, s.on);
        w().onBackupNowClicked();
        ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
        w().onSaveClicked();
        tick({2024, 1, 15, 14, 31, 0});
        EXPECT_EQ(trial().has_value(), s.on);
        // The program never writes the key: saving keeps it as it was.
        const std::string stored = testsupport::readFile(app.ini());
        if (*s.line) {
            EXPECT_NE(stored.find(s.line), std::string::npos) << stored;
        } else {
            EXPECT_EQ(stored.find("TR="), std::string::npos) << stored;
        }
        EXPECT_TRUE(tempEmpty());
    }
}

// ---- a trial across a scheduled slot ----

// Moves the clock to the trial's end while its restore holds the window's thread.
class SlowTrialShell : public testsupport::RecordingShell {
public:
    std::function<void()> atHourglassOff;
    void waitCursor(bool on) override {
        if (!on)
            if (auto f = std::exchange(atHourglassOff, nullptr)) f();
    }
};

class TrialAcrossASlot : public DailyTrial {
protected:
    void SetUp() override {
        DailyTrial::SetUp();
        app.writeIni(kStoreIni);
        app.w = std::make_unique<App>(slowShell, app.clock, Installation{app.exeFolder(), testsupport::servicePassword()}, slowJobs);
        w().show();
    }
    void TearDown() override { app.w.reset(); }
    int runsStarted() const {
        int n = 0;
        for (const std::string& line : app.w->controls.activityLog.lines())
            n += line.find(texts::kLogBackupStarted) != std::string::npos;
        return n;
    }
    SlowTrialShell slowShell;
    testsupport::InlineJobs slowJobs{slowShell};
};

// A slot that passed while the trial held the thread is run when it ends, once; one whose own
// event still fires after the trial (its minute, a late hour event) is not run twice; quiet hours
// and the schedule decide as they do for the slot itself.
TEST_F(TrialAcrossASlot, PassedSlotRunsOnceWhenTheTrialEnds) {
    w().onBackupNowClicked();  // 14:30 on the 15th: the archive the trials restore
    ASSERT_TRUE(slowShell.boxes.empty()) << slowShell.boxes.front().text;
    struct Slot {
        const char* name;
        ScheduleItem item;
        bool quiet;
        int startHour, startMinute, endHour, endMinute;
        int runs;
    };
    const Slot cases[] = {
        {"half hour passed", ScheduleItem::Every30Minutes, false, 10, 29, 10, 31, 1},
        {"two half hours passed: one run", ScheduleItem::Every30Minutes, false, 10, 29, 11, 1, 1},
        {"ended in the slot's minute: its own event", ScheduleItem::Every30Minutes, false, 10, 29, 10, 30, 1},
        {"no slot passed", ScheduleItem::Every30Minutes, false, 10, 31, 10, 59, 0},
        {"quiet hours forbid the slot", ScheduleItem::Every30Minutes, true, 17, 59, 18, 1, 0},
        {"schedule off", ScheduleItem::None, false, 10, 29, 10, 31, 0},
        {"every hour: the late hour event", ScheduleItem::EveryHour, false, 10, 59, 11, 2, 1},
        {"every 3 hours: 9 o'clock passed", ScheduleItem::Every3Hours, false, 8, 59, 10, 1, 1},
        {"every 3 hours: no slot passed", ScheduleItem::Every3Hours, false, 9, 59, 11, 1, 0},
    };
    int day = 16;
    for (const Slot& c : cases) {
        SCOPED_TRACE(c.name);
        // The minute before, on the day of the last trial, with the schedule off: no event runs.
        w().controls.scheduleCombo.setItemIndex(static_cast<int>(ScheduleItem::None));
        tick({2024, 1, day - 1, c.startHour, c.startMinute - 1, 0});
        w().controls.scheduleCombo.setItemIndex(static_cast<int>(c.item));
        w().controls.quietHoursCheck.setChecked(c.quiet);
        const platform::LocalTime start{2024, 1, day, c.startHour, c.startMinute, 0};
        const platform::LocalTime end{2024, 1, day, c.endHour, c.endMinute, 5};
        slowShell.atHourglassOff = [&] { app.clock.time = end; };
        const int before = runsStarted();
        tick(start);
        ASSERT_TRUE(trial());
        EXPECT_EQ(trial()->time, start) << "no trial";
        EXPECT_TRUE(trial()->passed) << trial()->reason;
        EXPECT_EQ(runsStarted() - before, c.runs);
        EXPECT_EQ(app.backups().back() == platform::formatYymmddhhmm(end) + " vorundb.zip", c.runs == 1) << app.backups().back();
        // The next reading, in the same minute, starts nothing more.
        tick({2024, 1, day, c.endHour, c.endMinute, 40});
        EXPECT_EQ(runsStarted() - before, c.runs);
        ++day;
    }
    EXPECT_TRUE(slowShell.boxes.empty());
    EXPECT_TRUE(slowShell.notices.empty());
    EXPECT_TRUE(tempEmpty());
}

} // namespace
