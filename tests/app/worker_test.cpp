// Long work on the worker thread, against the real Firebird: the window's thread stays free while a
// run or a restore works, what the user sees comes to it in the run's own order, the commands that
// would start another job are refused meanwhile, the clock takes no reading until the work is over,
// and the session's end waits for the archive.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/worker.h"
#include "fixture.h"

using coretest::Harness;

namespace {

constexpr const char* kScheduledStoreIni = "[ON]\r\nFD=1\r\nIP=\r\nBR=1\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n";

// The recording shell with what the worker needs: its posts queue for the test's thread, which
// runs them as a window's loop would. It can hold the worker at its first post (the run has
// passed its gate and asks for the ring) until the test lets it go on.
class WindowThreadShell : public testsupport::RecordingShell {
public:
    void post(std::function<void()> task) override {
        if (std::this_thread::get_id() != windowThread) {
            std::unique_lock lock(holdMutex_);
            if (holdFirst_ && !held_) {
                held_ = true;
                heldCv_.notify_all();
                heldCv_.wait(lock, [this] { return released_; });
            }
        }
        RecordingShell::post(std::move(task));
    }
    void waitCursor(bool on) override { events.push_back(on ? "hourglass on" : "hourglass off"); }

    // The next job's work stops at its first post until release().
    void holdFirstPost() {
        std::lock_guard lock(holdMutex_);
        holdFirst_ = true;
        held_ = released_ = false;
    }
    bool waitUntilHeld() {
        std::unique_lock lock(holdMutex_);
        return heldCv_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(holdMutex_);
        released_ = true;
        holdFirst_ = false;
        heldCv_.notify_all();
    }

    const std::thread::id windowThread = std::this_thread::get_id();
    std::vector<std::string> events;

private:
    std::mutex holdMutex_;
    std::condition_variable heldCv_;
    bool holdFirst_ = false, held_ = false, released_ = false;
};

// The window's loop: runs what the worker posts until pred holds, or for `seconds` at most.
bool pumpWindow(testsupport::RecordingShell& shell, const std::function<bool()>& pred, int seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (shell.runPosted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (std::chrono::steady_clock::now() > until) return false;
    }
    return true;
}

class WorkerRun : public testing::Test {
protected:
    void SetUp() override {
        coretest::makeStoreInstallation(app, 25);
        app.writeIni(kScheduledStoreIni);
        app.w = std::make_unique<App>(shell, app.clock, Installation{app.exeFolder(), testsupport::servicePassword()}, worker);
        w().show();
        auto& c = w().controls;
        c.busyRing.observe([this, &c] {
            const std::string now = c.busyRing.visible() ? (c.busyRing.enabled() ? "ring turning" : "ring still") : "ring hidden";
            if (now != lastRing_) note(now);
            lastRing_ = now;
        });
        c.activityLog.observe([this, &c] {
            if (!c.activityLog.lines().empty()) note(c.activityLog.lines().front().substr(14));  // after "YY-MM-DD HH:MM"
        });
        c.trayIcon.observe([this, &c] {
            if (c.trayIcon.healthState() == controls::HealthState::Good && !good_) {
                good_ = true;
                note("health good");
            }
        });
    }
    void TearDown() override {
        shell.release();
        pumpUntil([this] { return !worker.running(); });
        app.w.reset();
    }
    App& w() { return *app.w; }
    void note(const std::string& event) {
        shell.events.push_back(event);
        onWindowThread = onWindowThread && std::this_thread::get_id() == shell.windowThread;
    }
    bool pumpUntil(const std::function<bool()>& pred, int seconds = 120) { return pumpWindow(shell, pred, seconds); }
    bool commandsEnabled() {
        const auto& c = w().controls;
        return c.backupNowButton.enabled() && c.restoreButton.enabled() && c.saveButton.enabled();
    }
    bool commandsDisabled() {
        const auto& c = w().controls;
        return !c.backupNowButton.enabled() && !c.restoreButton.enabled() && !c.saveButton.enabled();
    }

    Harness app;
    WindowThreadShell shell;
    Worker worker{shell};
    bool onWindowThread = true;

private:
    bool good_ = false;
    std::string lastRing_ = "ring hidden";
};

TEST_F(WorkerRun, TheWindowAnswersWhileTheRunWorksAndSeesItsEventsInOrder) {
    shell.holdFirstPost();
    w().onBackupNowClicked();
    ASSERT_TRUE(shell.waitUntilHeld());
    // The click has returned while the run works: the window's thread is free.
    EXPECT_TRUE(worker.running());
    EXPECT_TRUE(w().state().backupRunning);
    EXPECT_TRUE(commandsDisabled());
    EXPECT_EQ(w().controls.window.busyReason(), "백업 중입니다. 잠시 기다려 주세요.");

    // What the user may do meanwhile: "X" gives the busy box; the commands start nothing.
    const std::string ini = testsupport::readFile(app.ini());
    w().onCloseClicked();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, "백업 진행 중입니다.");
    EXPECT_EQ(shell.boxes[0].title, "데이터 백업");
    w().controls.scheduleCombo.setItemIndex(5);  // the others may be used; the run keeps its choices
    w().onBackupNowClicked();
    w().onRestoreClicked();  // no restore source either: not even its box
    w().onSaveClicked();
    EXPECT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(testsupport::readFile(app.ini()), ini) << "nothing was written";
    EXPECT_EQ(shell.quits, 0);

    shell.release();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    EXPECT_EQ(shell.events, (std::vector<std::string>{"ring turning", "hourglass on", ">백업시작", ">백업완료", "hourglass off",
                                                      "ring hidden", "health good"}));
    EXPECT_TRUE(onWindowThread);
    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_TRUE(commandsEnabled());
    EXPECT_EQ(w().controls.window.busyReason(), "");
    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});
    testsupport::TempDir scratch;
    const std::string fbk =
        testsupport::unzipEntry(app.backupFolder() + "/2401151430 vorundb.zip", "2401151430 vorundb.fbk", scratch.path());
    EXPECT_EQ(coretest::restoredData(fbk, scratch.path()), coretest::dataOf(app.drive('c') + "/vorun/vorundb.fdb"));
    EXPECT_EQ(shell.boxes.size(), 1u);
}

// A job that never returns (a server that stopped answering) keeps the schedule's readings away,
// not the health's: past twice the schedule's period without a good archive the tray turns amber
// while the job still works.
TEST_F(WorkerRun, TheTrayTurnsAmberOnTimeWhileAJobNeverReturns) {
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    w().onClockTick();  // the program runs from here (no archive yet)
    shell.holdFirstPost();
    w().onBackupNowClicked();
    ASSERT_TRUE(shell.waitUntilHeld());
    // Every 30 minutes: stale after an hour without a good archive.
    app.clock.time = {2024, 1, 15, 15, 20, 0};
    w().onClockTick();
    EXPECT_NE(w().health().state(), controls::HealthState::Stale);
    app.clock.time = {2024, 1, 15, 15, 32, 0};
    w().onClockTick();
    EXPECT_EQ(w().health().state(), controls::HealthState::Stale);
    EXPECT_TRUE(worker.running());
    EXPECT_EQ(w().controls.clock.minute(), 31) << "the schedule took a reading while the job worked";
}

// The clock takes no reading while the work goes on, as when the run held the window's thread: the
// first reading after it sees the minute it missed, and its event starts the slot's run.
TEST_F(WorkerRun, AScheduledMinuteThatPassesDuringARunIsTheFirstReadingAfterIt) {
    app.clock.time = {2024, 1, 15, 14, 29, 40};
    w().onClockTick();
    ASSERT_EQ(w().controls.clock.minute(), 29);
    shell.holdFirstPost();
    w().onBackupNowClicked();
    ASSERT_TRUE(shell.waitUntilHeld());
    app.clock.time = {2024, 1, 15, 14, 30, 0};
    w().onClockTick();
    EXPECT_EQ(w().controls.clock.minute(), 29) << "no reading while the run works";
    shell.release();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    EXPECT_EQ(app.backups().size(), 1u);

    app.clock.time = {2024, 1, 15, 14, 30, 5};
    w().onClockTick();  // half past: the half-hourly slot's run starts
    EXPECT_EQ(w().controls.clock.minute(), 30);
    EXPECT_TRUE(worker.running());
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    EXPECT_TRUE(shell.notices.empty()) << shell.notices.front().text;
    EXPECT_EQ(app.backups(), (std::vector<std::string>{"2401151429 vorundb.zip", "2401151430 vorundb.zip"}));
    EXPECT_EQ(w().controls.activityLog.lines().size(), 4u);
}

// The session ends while a run works: never refused, the program ends as soon as the archive is in
// place, with nothing of the run left behind.
TEST_F(WorkerRun, TheSessionsEndWaitsForTheArchive) {
    shell.holdFirstPost();
    w().onBackupNowClicked();
    ASSERT_TRUE(shell.waitUntilHeld());
    w().controls.window.endSession();
    EXPECT_FALSE(w().controls.window.visible());
    EXPECT_FALSE(w().controls.trayIcon.visible());
    EXPECT_EQ(shell.quits, 0);
    EXPECT_TRUE(shell.boxes.empty()) << "the session's end is never refused";
    shell.release();
    ASSERT_TRUE(pumpUntil([this] { return shell.quits == 1; }));
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151430 vorundb.zip"});
    EXPECT_EQ(testsupport::listDir(app.drive('c') + "/vorun"), (std::vector<std::string>{"fbclient.dll", "vorundb.fdb"}));
}

// A restore works on the worker too: its ring stands still, "X" gets the busy box meanwhile, and
// the log's lines come in order.
TEST_F(WorkerRun, ARestoreWorksOffTheWindowsThread) {
    testsupport::TempDir scratch;
    const std::string fdb = scratch / "source.fdb", fbk = scratch / "good.fbk";
    testsupport::createDatabase(fdb, 7);
    std::string out;
    ASSERT_EQ(testsupport::run("gbak -b " + testsupport::shellQuote(fdb) + " " + testsupport::shellQuote(fbk), &out), 0) << out;
    testsupport::writeFile(app.exe / "rorodidi.fbk", testsupport::readFile(fbk));
    // A run first: it names the store's own client library, which the restore then loads (before
    // any run or save it would ask the system for the embedded one by its name).
    w().onBackupNowClicked();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    ASSERT_TRUE(shell.boxes.empty()) << shell.boxes.front().text;
    shell.events.clear();
    shell.holdFirstPost();
    w().onRestoreClicked();
    ASSERT_TRUE(shell.waitUntilHeld());
    EXPECT_TRUE(w().controls.busyRing.visible());
    EXPECT_FALSE(w().controls.busyRing.enabled());
    EXPECT_EQ(w().controls.window.busyReason(), "복원 중입니다. 잠시 기다려 주세요.");
    w().onCloseClicked();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, "백업 진행 중입니다.");
    shell.release();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    EXPECT_EQ(shell.events, (std::vector<std::string>{"ring still", ">복원시작", "hourglass on", "hourglass off", ">복원완료", "ring hidden"}));
    EXPECT_EQ(coretest::dataOf(app.exe / "rorodidi.fdb"), coretest::dataOf(fdb));
    EXPECT_EQ(shell.boxes.size(), 1u);
}

// The day's trial restore is the program's own quiet work: the commands stay enabled, and what the
// user asks for meanwhile runs when the trial ends.
TEST_F(WorkerRun, ACommandDuringTheTrialRunsWhenItEnds) {
    app.writeIni("[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");  // the trial on
    app.w = std::make_unique<App>(shell, app.clock, Installation{app.exeFolder(), testsupport::servicePassword()}, worker);
    w().show();
    w().onBackupNowClicked();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    ASSERT_EQ(app.backups().size(), 1u);

    shell.holdFirstPost();
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    w().onClockTick();  // a new minute, no run: the day's trial
    ASSERT_TRUE(shell.waitUntilHeld());
    EXPECT_TRUE(worker.running());
    EXPECT_TRUE(commandsEnabled());
    w().onBackupNowClicked();
    EXPECT_FALSE(w().state().backupRunning) << "not beside the trial";
    shell.release();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    EXPECT_EQ(app.backups(), (std::vector<std::string>{"2401151430 vorundb.zip", "2401151431 vorundb.zip"}));
    EXPECT_NE(w().controls.trayIcon.toolTip().find("복원검증 정상 24-01-15 14:31"), std::string::npos) << w().controls.trayIcon.toolTip();
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(commandsEnabled());
}

// Ended during the day's trial (the "X", or the session's end): the trial blocks the end under its own
// reason, and its end starts no new work, neither a slot that passed meanwhile nor the command the
// user gave during it; the program ends once it is over.
class EndDuringTheTrial : public WorkerRun, public testing::WithParamInterface<bool> {};

TEST_P(EndDuringTheTrial, StartsNoNewWork) {
    app.writeIni("[ON]\r\nFD=1\r\nIP=\r\nBR=1\r\nBD=c\r\nAT=0\r\nTD=0\r\n");  // every 30 minutes, the trial on
    app.clock.time = {2024, 1, 15, 14, 29, 0};
    app.w = std::make_unique<App>(shell, app.clock, Installation{app.exeFolder(), testsupport::servicePassword()}, worker);
    w().show();
    w().onBackupNowClicked();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    ASSERT_EQ(app.backups(), std::vector<std::string>{"2401151429 vorundb.zip"});

    shell.holdFirstPost();
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    w().onClockTick();  // a new minute, no run: the day's trial
    ASSERT_TRUE(shell.waitUntilHeld());
    EXPECT_EQ(w().controls.window.busyReason(), "복원 검증 중입니다. 잠시 기다려 주세요.");
    w().onBackupNowClicked();  // kept for the trial's end
    if (GetParam())
        w().controls.window.endSession();
    else
        w().onCloseClicked();
    EXPECT_TRUE(shell.boxes.empty()) << "the trial is not work the user waits for";
    app.clock.time = {2024, 1, 15, 15, 1, 0};  // the 15:00 slot passes meanwhile
    shell.release();
    ASSERT_TRUE(pumpUntil([this] { return shell.quits == 1; }));
    EXPECT_FALSE(worker.running());
    EXPECT_FALSE(w().state().backupRunning);
    EXPECT_EQ(app.backups(), std::vector<std::string>{"2401151429 vorundb.zip"});
    EXPECT_TRUE(shell.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(ByXOrTheSessionsEnd, EndDuringTheTrial, testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "SessionEnd" : "CloseLabel"); });

// The delivery-agency profile's server stops answering in the middle of a run (a relay to the real
// server that forwards nothing once the backup file is there; the run's limit shortened): the run
// ends as a failure within its limit, its box says why, its temporary archive goes, and once the
// server answers again the next run succeeds. And a session that ends while the call is out ends
// the program within seconds, nothing half-written left under a real name.
class UnansweredServerRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::serverListening()) << "needs the Firebird server on 127.0.0.1:3050";
        ASSERT_FALSE(testsupport::servicePassword().empty()) << "needs ISC_PASSWORD";
        // Rows enough for the server's backup to last a while (about a quarter of a second here):
        // the stall, which comes once its file is there, must come before the service's end
        // reaches the client, also on a busy machine.
        coretest::makeDeliveryInstallation(app, 200000);
        app.writeIni("[ON]\r\nFD=0\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\nCU=0\r\n");
        app.w = std::make_unique<App>(shell, app.clock, Installation{app.exeFolder(), testsupport::servicePassword()}, worker);
        w().show();
        w().backupRun().serverHost = relay->host();
    }
    void TearDown() override {
        relay->resume();
        pumpUntil([this] { return !worker.running(); });
        app.w.reset();
    }
    App& w() { return *app.w; }
    bool pumpUntil(const std::function<bool()>& pred, int seconds = 120) { return pumpWindow(shell, pred, seconds); }
    // Stalls the relay once the server has begun the backup file of this minute.
    std::thread stallAtTheBackupFile() {
        const std::string file = app.backupFolder() + "/" + platform::formatYymmddhhmm(app.clock.time) + " deliver_center.fbk";
        return std::thread([this, file] {
            for (int i = 0; i < 6000 && !testsupport::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            relay->stall();
        });
    }
    // What the backup folder holds but backup files (a failed delivery run's stays for the next start).
    std::vector<std::string> archivesAndTemporaries() {
        std::vector<std::string> out;
        for (const std::string& n : app.backups())
            if (n.find(".fbk") == std::string::npos) out.push_back(n);
        return out;
    }

    coretest::Umask open{0};
    Harness app;
    std::unique_ptr<testsupport::TcpRelay> relay = std::make_unique<testsupport::TcpRelay>();
    WindowThreadShell shell;
    Worker worker{shell};
};

TEST_F(UnansweredServerRun, TheRunFailsWithinItsLimitAndOnceTheServerAnswersTheNextSucceeds) {
    w().backupRun().silenceLimit = std::chrono::seconds(3);
    std::thread staller = stallAtTheBackupFile();
    const auto start = std::chrono::steady_clock::now();
    w().onBackupNowClicked();
    ASSERT_TRUE(pumpUntil([this] { return !shell.boxes.empty(); }, 60));
    staller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(shell.boxes[0].title, "압축실패");
    EXPECT_EQ(shell.boxes[0].text, "Firebird 서버가 3초 동안 응답하지 않아 백업 요청을 중단했습니다.");
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(w().health().state(), controls::HealthState::Failed);
    EXPECT_EQ(archivesAndTemporaries(), std::vector<std::string>{});

    relay->resume();
    app.clock.time.minute = 31;
    w().onBackupNowClicked();
    ASSERT_TRUE(pumpUntil([this] { return !worker.running(); }));
    EXPECT_EQ(shell.boxes.size(), 1u) << shell.boxes.back().text;
    EXPECT_EQ(archivesAndTemporaries(), std::vector<std::string>{"2401151431 deliver_center.zip"});
}

TEST_F(UnansweredServerRun, TheSessionsEndWhileTheCallIsOutEndsTheProgramWithinSeconds) {
    std::thread staller = stallAtTheBackupFile();
    w().onBackupNowClicked();
    staller.join();
    const auto end = std::chrono::steady_clock::now();
    w().controls.window.endSession();
    ASSERT_TRUE(pumpUntil([this] { return shell.quits == 1; }, 60));
    // A query's own wait and its margin, far from the limit of five minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - end, std::chrono::seconds(30));
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(archivesAndTemporaries(), std::vector<std::string>{});
    EXPECT_TRUE(shell.boxes.empty()) << "the session's end waits for nobody's OK";
}

// The worker on its own: events and the ending on the window's thread, in order; one job at a time;
// a job's ending may start the next.
TEST(Worker, EventsAndTheEndingComeOnTheWindowsThreadInOrderOneJobAtATime) {
    testsupport::RecordingShell shell;
    Worker worker(shell);
    std::vector<std::string> seen;
    std::vector<bool> changes;
    worker.onRunningChanged = [&](bool running) { changes.push_back(running); };
    const auto windowThread = std::this_thread::get_id();
    bool workOffThread = false;
    std::mutex gate;
    gate.lock();
    worker.start(
        [&] {
            workOffThread = std::this_thread::get_id() != windowThread;
            worker.toWindow([&] { seen.push_back("one"); });
            std::lock_guard wait(gate);  // held by the test until it has tried a second job
            worker.toWindow([&] { seen.push_back("two"); });
        },
        [&] {
            seen.push_back("done");
            EXPECT_TRUE(worker.running());
            EXPECT_TRUE(worker.mayStart());
            worker.start([&] { worker.toWindow([&] { seen.push_back("next's event"); }); }, [&] { seen.push_back("next done"); });
            EXPECT_FALSE(worker.mayStart());
        });
    EXPECT_TRUE(worker.running());
    EXPECT_FALSE(worker.mayStart());
    EXPECT_THROW(worker.start([] {}, [] {}), std::logic_error);
    gate.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (worker.running() && std::chrono::steady_clock::now() < until) {
        if (shell.runPosted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(workOffThread);
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "done", "next's event", "next done"}));
    EXPECT_EQ(changes, (std::vector<bool>{true, true, false})) << "each start told, one end for the job and the one its ending started";
}

// Errands: one after another, in order, on a thread that is neither the window's nor the jobs'; an
// errand that does not return (a share gone offline) holds no job, no running state, and none of the
// window's work; each done comes on the window's thread.
TEST(Worker, AnErrandThatHangsHoldsNeitherTheWindowNorAJob) {
    testsupport::RecordingShell shell;
    std::vector<std::string> seen;
    const auto windowThread = std::this_thread::get_id();
    std::mutex gate;
    gate.lock();
    std::thread::id errandThread, jobThread;
    bool donesOnWindow = true;
    const auto pumpUntil = [&](const std::function<bool()>& pred) { return pumpWindow(shell, pred, 10); };
    {
        Worker worker(shell);
        worker.errand(
            [&] {
                errandThread = std::this_thread::get_id();
                std::lock_guard wait(gate);  // the share that does not answer, until the test lets go
            },
            [&] {
                donesOnWindow = donesOnWindow && std::this_thread::get_id() == windowThread;
                seen.push_back("first errand done");
            });
        worker.errand({}, [&] { seen.push_back("second errand done"); });
        EXPECT_FALSE(worker.running());
        worker.start([&] { jobThread = std::this_thread::get_id(); }, [&] { seen.push_back("job done"); });
        ASSERT_TRUE(pumpUntil([&] { return !worker.running(); })) << "the job ended while the errand hangs";
        EXPECT_EQ(seen, std::vector<std::string>{"job done"});
        gate.unlock();
        ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"job done", "first errand done", "second errand done"}));
    EXPECT_TRUE(donesOnWindow);
    EXPECT_NE(errandThread, windowThread);
    EXPECT_NE(errandThread, jobThread);
}

} // namespace
