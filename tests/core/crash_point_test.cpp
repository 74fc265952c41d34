// A store-profile backup run killed (SIGKILL) at points spread over a real run, each followed by
// a new start and a run in the same minute. Runs happen in child processes, so the embedded engine
// is never loaded in the test's own process before a fork.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace {

constexpr const char* kStoreIni = "[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n";

// Starts the program over the harness's folders at the given time and runs a backup, in a child;
// it ends with 0 when no box was shown, else 1 with the boxes' texts in `report`.
pid_t startRun(const coretest::Harness& app, const platform::LocalTime& at, const std::string& report) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    testsupport::RecordingShell shell;
    testsupport::FixedClock clock(at);
    App w(shell, clock, Installation{app.exeFolder(), testsupport::servicePassword()});
    w.show();
    w.onBackupNowClicked();
    std::ofstream out(report);
    for (const auto& box : shell.boxes) out << box.title << ": " << box.text << "\n";
    out.close();
    ::_exit(shell.boxes.empty() ? 0 : 1);
}

int waitFor(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(CrashPoint, KilledRunLeavesNoBrokenArchiveAndTheNextStartRunsWhole) {
    coretest::Harness app;
    coretest::makeStoreInstallation(app, 20000);
    app.writeIni(kStoreIni);
    const std::string live = coretest::dataOf(app.drive('c') + "/vorun/vorundb.fdb");
    testsupport::TempDir scratch;
    const std::string report = scratch / "report.txt";

    // An earlier archive; the length of its run spreads the kill points.
    const auto started = std::chrono::steady_clock::now();
    const int first = waitFor(startRun(app, {2024, 1, 15, 9, 0, 0}, report));
    const auto runTime = std::chrono::steady_clock::now() - started;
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

    const double points[] = {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95};
    int cutShort = 0;  // kills that came before the run's archive was in place
    for (std::size_t i = 0; i < std::size(points); ++i) {
        const int minute = static_cast<int>(i) + 1;
        SCOPED_TRACE("killed at " + std::to_string(points[i]) + " of a run, minute " + std::to_string(minute));
        const pid_t victim = startRun(app, {2024, 1, 15, 10, minute, 0}, report);
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(runTime * points[i]));
        ::kill(victim, SIGKILL);
        waitFor(victim);
        checkFolder("after the kill");
        const std::string stamp = "240115100" + std::to_string(minute);
        if (!testsupport::exists(app.backupFolder() + "/" + stamp + " vorundb.zip")) ++cutShort;

        // A new start in the same minute cleans up what the killed run left and backs up.
        const int next = waitFor(startRun(app, {2024, 1, 15, 10, minute, 30}, report));
        EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << testsupport::readFile(report);
        checkFolder("after the next run");
        std::vector<std::string> archives;
        for (int m = 0; m <= minute; ++m)
            archives.push_back(m == 0 ? "2401150900 vorundb.zip" : "240115100" + std::to_string(m) + " vorundb.zip");
        EXPECT_EQ(app.backups(), archives);
        EXPECT_EQ(testsupport::listDir(app.drive('c') + "/vorun"),
                  (std::vector<std::string>{"fbclient.dll", "vorundb.fdb"}));
        const std::string archive = app.backupFolder() + "/" + stamp + " vorundb.zip";
        testsupport::TempDir out;
        EXPECT_EQ(coretest::restoredData(testsupport::unzipEntry(archive, stamp + " vorundb.fbk", out.path()), out.path()),
                  live);
    }
    // Otherwise every kill came too late to test anything.
    EXPECT_GE(cutShort, 3);
}

} // namespace
