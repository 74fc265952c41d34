// A store-profile backup run killed (SIGKILL) at points spread over a real run, each followed by
// a new start alone (it removes a cut backup file and archives a complete one under its stamp),
// then by a start and a run in the same minute. Each run is a fresh process (this program again,
// for the child test below), so no engine state crosses a fork. Each child also gets a lock folder of
// its own (FIREBIRD_LOCK): on Linux the embedded engine keeps its lock tables in files shared by
// every process that uses the same folder, and a process killed while holding one can leave them
// locked for good, which would stall every other engine on the machine, not only this test's. On
// Windows the engine's shared objects die with the process. The runs never overlap, so one
// database file served from two folders in turn is safe.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/files.h"
#include "zip/zipio.h"

namespace {

using coretest::kStoreIni;

// Starts the program over the harness's folders at the given time and runs a backup (unless
// StartOnly), in a child; it ends with 0 when no box was shown, else 1 with the boxes' texts in
// `report`. DieBeforeTheArchivesRename: the child ends itself (2) the moment the archive is written
// under its temporary name, the request long finished: a kill at a point that timing rarely hits.
// DieDuringTheSecondCopy: the same (3) once the archive's copy in the second destination is written
// and flushed under its temporary name, before it is compared and renamed.
enum class Mode { Run, StartOnly, DieBeforeTheArchivesRename, DieDuringTheSecondCopy };

pid_t startRun(const coretest::Harness& app, const platform::LocalTime& at, const std::string& report,
               const std::string& lockFolder, Mode mode = Mode::Run) {
    // Everything the child needs is made before the fork: only exec runs between the two.
    ::mkdir(lockFolder.c_str(), 0700);
    char time[64];
    std::snprintf(time, sizeof time, "%d %d %d %d %d %d", at.year, at.month, at.day, at.hour, at.minute, at.second);
    std::vector<std::string> env = {std::string("VORUN_CRASH_RUN_AT=") + time,
                                    "VORUN_CRASH_RUN_EXE=" + app.exeFolder(), "VORUN_CRASH_RUN_REPORT=" + report,
                                    "VORUN_CRASH_RUN_MODE=" + std::to_string(static_cast<int>(mode)),
                                    "FIREBIRD_LOCK=" + lockFolder};
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("VORUN_CRASH_RUN_", 0) != 0 && entry.rfind("FIREBIRD_LOCK=", 0) != 0) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "test_core", filter = "--gtest_filter=CrashPointChild.DISABLED_Run",
                disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};

    const pid_t child = ::fork();
    if (child == 0) {
        ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(127);
    }
    return child;
}

// The child's wait status; a child still running after five minutes has hung: it is killed, and
// the status says so, so that the test fails in minutes rather than at ctest's limit.
int waitFor(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "a run hung for five minutes";
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

TEST(CrashPoint, KilledRunLeavesNoBrokenArchiveAndTheNextStartRunsWhole) {
    coretest::Harness app;
    coretest::makeStoreInstallation(app, 20000);
    app.writeIni(kStoreIni);
    const std::string live = coretest::dataOf(app.drive('c') + "/vorun/vorundb.fdb");
    testsupport::TempDir scratch;
    const std::string report = scratch / "report.txt";

    // An earlier archive; the length of its run spreads the kill points, and the whole runs after
    // each kill shorten it when they are quicker (a first run on a busy machine can take several
    // times as long as the later ones, and every kill would then come after the archive).
    const auto started = std::chrono::steady_clock::now();
    int starts = 0;
    const auto lockFolder = [&] { return scratch / ("lock-" + std::to_string(++starts)); };
    const int first = waitFor(startRun(app, {2024, 1, 15, 9, 0, 0}, report, lockFolder()));
    auto runTime = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 0) << testsupport::readFile(report);
    const std::string earlier = app.backupFolder() + "/2401150900 vorundb.zip";
    const std::string earlierBytes = testsupport::readFile(earlier);

    const auto checkFolder = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (const std::string& name : app.backups()) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".zip") != 0) continue;
            EXPECT_NO_THROW(testsupport::zipEntries(app.backupFolder() + "/" + name)) << name;
        }
        EXPECT_EQ(testsupport::readFile(earlier), earlierBytes);
    };

    const double points[] = {0.1, 0.3, 0.5, 0.7, 0.9};
    int cutShort = 0;  // kills that came before the run's archive was in place
    int archivedAtStart = 0;  // of those, the backup files complete at the kill
    for (std::size_t i = 0; i < std::size(points); ++i) {
        const int minute = static_cast<int>(i) + 1;
        SCOPED_TRACE("killed at " + std::to_string(points[i]) + " of a run, minute " + std::to_string(minute));
        const pid_t victim = startRun(app, {2024, 1, 15, 10, minute, 0}, report, lockFolder());
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(runTime * points[i]));
        ::kill(victim, SIGKILL);
        waitFor(victim);
        checkFolder("after the kill");
        const std::string stamp = "240115100" + std::to_string(minute);
        const std::string archive = app.backupFolder() + "/" + stamp + " vorundb.zip";
        const bool archivedBeforeTheKill = testsupport::exists(archive);
        if (!archivedBeforeTheKill) ++cutShort;

        // A start alone: the backup file goes, archived first under its stamp when its record says
        // the service finished it; nothing else of the run stays.
        const std::string backupFile = app.backupFolder() + "/" + stamp + " vorundb.fbk";
        const bool recorded = testsupport::exists(backupFile + ".complete") && testsupport::exists(backupFile);
        const std::string finished = recorded ? testsupport::readFile(backupFile) : std::string();
        const int cleanUp = waitFor(startRun(app, {2024, 1, 15, 10, minute, 15}, report, lockFolder(), Mode::StartOnly));
        EXPECT_TRUE(WIFEXITED(cleanUp) && WEXITSTATUS(cleanUp) == 0) << testsupport::readFile(report);
        checkFolder("after a start alone");
        for (const std::string& name : app.backups())
            EXPECT_TRUE(name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) << name;
        EXPECT_EQ(testsupport::exists(archive), archivedBeforeTheKill || recorded);
        if (recorded) {
            ++archivedAtStart;
            testsupport::TempDir out;
            const std::string entry = testsupport::unzipEntry(archive, stamp + " vorundb.fbk", out.path());
            EXPECT_TRUE(testsupport::readFile(entry) == finished) << "the archive is not of the complete backup file";
            EXPECT_EQ(coretest::restoredData(entry, out.path()), live);
        }

        // A new start in the same minute cleans up what the killed run left and backs up.
        const auto nextStarted = std::chrono::steady_clock::now();
        const int next = waitFor(startRun(app, {2024, 1, 15, 10, minute, 30}, report, lockFolder()));
        runTime = std::min(runTime, std::chrono::steady_clock::now() - nextStarted);
        EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << testsupport::readFile(report);
        checkFolder("after the next run");
        std::vector<std::string> archives;
        for (int m = 0; m <= minute; ++m)
            archives.push_back(m == 0 ? "2401150900 vorundb.zip" : "240115100" + std::to_string(m) + " vorundb.zip");
        EXPECT_EQ(app.backups(), archives);
        EXPECT_EQ(testsupport::listDir(app.drive('c') + "/vorun"),
                  (std::vector<std::string>{"fbclient.dll", "vorundb.fdb"}));
        testsupport::TempDir out;
        EXPECT_EQ(coretest::restoredData(testsupport::unzipEntry(archive, stamp + " vorundb.fbk", out.path()), out.path()),
                  live);
    }
    // Otherwise every kill came too late to test anything.
    EXPECT_GE(cutShort, 2);
    RecordProperty("complete_backup_files_archived_at_start", archivedAtStart);

    // Killed after the request, as the archive was about to take its name: the backup file is whole
    // and recorded, and the next start makes it the archive of its stamp.
    SCOPED_TRACE("killed before the archive's rename");
    const int died = waitFor(startRun(app, {2024, 1, 15, 10, 7, 0}, report, lockFolder(), Mode::DieBeforeTheArchivesRename));
    ASSERT_TRUE(WIFEXITED(died) && WEXITSTATUS(died) == 2) << testsupport::readFile(report);
    const std::string backupFile = app.backupFolder() + "/2401151007 vorundb.fbk";
    const std::string archive = app.backupFolder() + "/2401151007 vorundb.zip";
    ASSERT_TRUE(testsupport::exists(backupFile + ".complete"));
    ASSERT_FALSE(testsupport::exists(archive));
    const std::string finished = testsupport::readFile(backupFile);
    const int cleanUp = waitFor(startRun(app, {2024, 1, 15, 10, 7, 30}, report, lockFolder(), Mode::StartOnly));
    EXPECT_TRUE(WIFEXITED(cleanUp) && WEXITSTATUS(cleanUp) == 0) << testsupport::readFile(report);
    checkFolder("after a start alone");
    for (const std::string& name : app.backups())
        EXPECT_TRUE(name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) << name;
    testsupport::TempDir out;
    const std::string entry = testsupport::unzipEntry(archive, "2401151007 vorundb.fbk", out.path());
    EXPECT_TRUE(testsupport::readFile(entry) == finished) << "the archive is not of the complete backup file";
    EXPECT_EQ(coretest::restoredData(entry, out.path()), live);
}

// A run whose process ends while its archive is being copied to the second destination: the archive
// stands whole, no file carries an archive's name there, and a start removes the copy's temporary
// file once nothing has written it for an hour (until then it may be another PC's copy under way);
// the next run's copy is whole.
TEST(CrashPoint, KilledCopyToTheSecondDestinationLeavesNoFileUnderAnArchivesName) {
    coretest::Harness app("cd");
    app.root.addDrive('d');
    coretest::makeStoreInstallation(app, 2000);
    app.writeIni(std::string(kStoreIni) + "SD=d\r\n");
    testsupport::TempDir scratch;
    const std::string report = scratch / "report.txt";
    const std::string second = app.drive('d') + "/VORUN_BACKUP";

    const int died = waitFor(startRun(app, {2024, 1, 15, 11, 0, 0}, report, scratch / "lock-1", Mode::DieDuringTheSecondCopy));
    ASSERT_TRUE(WIFEXITED(died) && WEXITSTATUS(died) == 3) << testsupport::readFile(report);
    const std::string archive = app.backupFolder() + "/2401151100 vorundb.zip";
    EXPECT_TRUE(testsupport::checkZip(archive).failures.empty());
    const std::vector<std::string> left = testsupport::listDir(second);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("2401151100 vorundb.zip.tmp-")) << left[0];

    const int tooSoon = waitFor(startRun(app, {2024, 1, 15, 11, 0, 30}, report, scratch / "lock-2", Mode::StartOnly));
    EXPECT_TRUE(WIFEXITED(tooSoon) && WEXITSTATUS(tooSoon) == 0) << testsupport::readFile(report);
    EXPECT_EQ(testsupport::listDir(second), left);
    testsupport::setAllFileTimes(second + "/" + left[0], static_cast<std::int64_t>(std::time(nullptr)) - 61 * 60);
    const int cleanUp = waitFor(startRun(app, {2024, 1, 15, 11, 0, 40}, report, scratch / "lock-4", Mode::StartOnly));
    EXPECT_TRUE(WIFEXITED(cleanUp) && WEXITSTATUS(cleanUp) == 0) << testsupport::readFile(report);
    EXPECT_TRUE(testsupport::listDir(second).empty());

    const int next = waitFor(startRun(app, {2024, 1, 15, 11, 1, 0}, report, scratch / "lock-3"));
    EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << testsupport::readFile(report);
    EXPECT_EQ(testsupport::listDir(second), std::vector<std::string>{"2401151101 vorundb.zip"});
    EXPECT_TRUE(testsupport::readFile(second + "/2401151101 vorundb.zip") ==
                testsupport::readFile(app.backupFolder() + "/2401151101 vorundb.zip"));
}

// Run only by the tests above, as their child.
TEST(CrashPointChild, DISABLED_Run) {
    const char* at = std::getenv("VORUN_CRASH_RUN_AT");
    const char* exe = std::getenv("VORUN_CRASH_RUN_EXE");
    const char* report = std::getenv("VORUN_CRASH_RUN_REPORT");
    ASSERT_TRUE(at && exe && report);
    platform::LocalTime t;
    ASSERT_EQ(std::sscanf(at, "%d %d %d %d %d %d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second), 6);
    testsupport::RecordingShell shell;
    testsupport::FixedClock clock(t);
    testsupport::InlineJobs jobs(shell);
    App w(shell, clock, Installation{exe, testsupport::servicePassword()}, jobs);
    w.show();
    const char* modeText = std::getenv("VORUN_CRASH_RUN_MODE");
    const Mode mode = static_cast<Mode>(modeText ? std::atoi(modeText) : 0);
    if (mode == Mode::DieBeforeTheArchivesRename)
        zip::detail::setAfterWriteHook([](const std::string&) {
            std::fflush(nullptr);
            std::_Exit(2);
        });
    if (mode == Mode::DieDuringTheSecondCopy)
        platform::detail::setDurableCopyWrittenHook([](const std::string&) {
            std::fflush(nullptr);
            std::_Exit(3);
        });
    if (mode != Mode::StartOnly) w.onBackupNowClicked();
    std::ofstream out(report);
    for (const auto& box : shell.boxes) out << box.title << ": " << box.text << "\n";
    out.close();
    // The engine may crash in the exit teardown of a process it served: the verdict leaves here.
    std::fflush(nullptr);
    std::_Exit(shell.boxes.empty() ? 0 : 1);
}

} // namespace
