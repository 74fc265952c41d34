// The runs reported to a monitoring service by the program (a stand-in on 127.0.0.1, the real
// Firebird embedded): a good run's start and success under one run id with its lines, a failing
// run's "/fail" with its Korean text and no place of the shop, a failed trial's "/fail", an Uptime
// Kuma monitor's up and down; the address set, refused and turned off from the tray menu, kept
// out of s.ini, the log and the tool tip; the test's box; and a service that never answers holds
// no run and no close.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "core/installation.h"
#include "fixture.h"
#include "platform/terminal.h"
#include "support/scoped_env.h"

namespace {

using coretest::Harness;
using coretest::kStoreIni;
using RunClock = std::chrono::steady_clock;

bool holds(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string ridOf(const std::string& path) {
    const auto at = path.find("rid=");
    return at == std::string::npos ? std::string() : path.substr(at + 4);
}

class ReportedRun : public testing::Test {
protected:
    void SetUp() override {
        platform::leaveTerminal();
        coretest::makeStoreInstallation(app, 30);
    }
    App& start(const std::string& address, const std::string& ini = std::string(kStoreIni) + "TR=0\r\n") {
        app.reportAddress = address;
        app.writeIni(ini);
        App& w = app.start();
        w.reporter().timeout = std::chrono::seconds(1);
        w.reporter().sender().setPauses({std::chrono::milliseconds(20)});
        return w;
    }
    // Waits until every report has ended, then lets the window's thread hear of it.
    void settle() {
        const auto end = RunClock::now() + std::chrono::seconds(60);
        while (!app.w->reporter().sender().idle() && RunClock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app.shell.runPosted();
    }
    std::string log() const {
        std::string all;
        for (const auto& line : app.w->controls.activityLog.lines()) all += line + "\n";
        return all;
    }
    std::string toolTip() const { return app.w->controls.trayIcon.toolTip(); }

    Harness app;
    testsupport::ReportServer server;
    const testsupport::ScopedEnv none{std::string(names::kReportAddressVariable), std::nullopt};
};

TEST_F(ReportedRun, AGoodRunsStartAndSuccessShareItsIdAndAFailingRunsFailCarriesItsKoreanText) {
    App& w = start(server.url("/ping/5bf66975-d4c7"));
    w.onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    auto got = server.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_TRUE(got[0].path.starts_with("/ping/5bf66975-d4c7/start?rid=")) << got[0].path;
    EXPECT_TRUE(got[1].path.starts_with("/ping/5bf66975-d4c7?rid=")) << got[1].path;
    const std::string rid = ridOf(got[0].path);
    EXPECT_EQ(rid.size(), 36u);
    EXPECT_EQ(ridOf(got[1].path), rid);
    const std::string archive = app.backups().at(0);
    EXPECT_TRUE(got[1].body.starts_with("백업 파일: " + archive + " (")) << got[1].body;
    EXPECT_TRUE(holds(got[1].body, "\n걸린 시간: ")) << got[1].body;
    settle();
    EXPECT_TRUE(holds(toolTip(), "\n원격 알림 14:30 전송됨")) << toolTip();

    // The database gone: the run fails, and its own text goes, with the shop's places out of sight.
    const std::string database = app.drive('c') + "/vorun/vorundb.fdb";
    std::filesystem::rename(database, database + ".away");
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    w.onBackupNowClicked();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    got = server.waitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[2].path.starts_with("/ping/5bf66975-d4c7/start?rid=")) << got[2].path;
    EXPECT_TRUE(got[3].path.starts_with("/ping/5bf66975-d4c7/fail?rid=")) << got[3].path;
    EXPECT_EQ(ridOf(got[3].path), ridOf(got[2].path));
    EXPECT_NE(ridOf(got[2].path), rid);
    const std::string box = app.shell.boxes[0].text;
    EXPECT_FALSE(got[3].body.empty());
    EXPECT_TRUE(holds(box, "vorun")) << box;  // the box names the file for the user...
    EXPECT_FALSE(holds(got[3].body, "vorundb.fdb")) << got[3].body;  // ...the report does not
    EXPECT_FALSE(holds(got[3].body, app.drive('c'))) << got[3].body;
    // The box's own words, the database's path put out of sight.
    const std::size_t path = box.find(": ") + 2, pathEnd = box.find("vorundb.fdb") + 11;
    ASSERT_LT(path, pathEnd);
    EXPECT_EQ(got[3].body, box.substr(0, path) + "…" + box.substr(pathEnd));
    settle();
    EXPECT_TRUE(holds(toolTip(), "\n원격 알림 14:31 전송됨")) << toolTip();

    // The secret is nowhere but where it is used.
    const std::string secret = "5bf66975-d4c7";
    EXPECT_FALSE(holds(testsupport::readFile(app.ini()), secret));
    EXPECT_FALSE(holds(log(), secret)) << log();
    EXPECT_FALSE(holds(toolTip(), secret)) << toolTip();
    for (const auto& item : w.controls.trayIcon.menu()) EXPECT_FALSE(holds(item.text, secret)) << item.text;
    EXPECT_EQ(w.controls.trayIcon.menu().at(4).text, "원격 알림: " + server.url("/…"));
}

TEST_F(ReportedRun, AFailedTrialReportsItsFailureAndAGoodOneItsSuccess) {
    App& w = start(server.url("/ping/abc"), kStoreIni);  // the trial on (no TR key)
    w.onBackupNowClicked();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    server.waitFor(2);
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    w.onClockTick();  // the trial of the archive just made
    ASSERT_TRUE(w.health().record().trial);
    ASSERT_TRUE(w.health().record().trial->passed) << w.health().record().trial->reason;
    auto got = server.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[2].path.starts_with("/ping/abc?rid=")) << got[2].path;
    EXPECT_EQ(got[2].body, "복원검증 정상: " + app.backups().at(0));

    // The next day the archive no longer reads back: its trial fails, and so does its report.
    const std::string archive = app.backupFolder() + "/" + app.backups().at(0);
    std::string bytes = testsupport::readFile(archive);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    testsupport::writeFile(archive, bytes);
    app.clock.time = {2024, 1, 16, 9, 0, 0};
    w.onClockTick();
    ASSERT_TRUE(w.health().record().trial);
    ASSERT_FALSE(w.health().record().trial->passed);
    got = server.waitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[3].path.starts_with("/ping/abc/fail?rid=")) << got[3].path;
    EXPECT_TRUE(got[3].body.starts_with("복원검증 실패: ")) << got[3].body;
    EXPECT_FALSE(holds(got[3].body, app.drive('c'))) << got[3].body;
}

TEST_F(ReportedRun, AnUptimeKumaMonitorHearsUpAndDownWithAShortMessage) {
    App& w = start(server.url("/api/push/Tok3n?status=up&msg=OK&ping="));
    w.onBackupNowClicked();
    auto got = server.waitFor(1);
    ASSERT_EQ(got.size(), 1u);  // no start
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_TRUE(got[0].path.starts_with("/api/push/Tok3n?status=up&msg=%EB%B0%B1%EC%97%85")) << got[0].path;
    EXPECT_EQ(got[0].body, "");

    std::filesystem::rename(app.drive('c') + "/vorun/vorundb.fdb", app.drive('c') + "/vorun/away");
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    w.onBackupNowClicked();
    got = server.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].path.starts_with("/api/push/Tok3n?status=down&msg=")) << got[1].path;
}

TEST_F(ReportedRun, TheAddressIsSetRefusedAndTurnedOffFromTheMenuAndTheTestSaysWhetherItArrived) {
    App& w = start("");
    const std::string kept = app.exe / std::string(names::kReportAddressFile);
    const std::string iniBefore = testsupport::readFile(app.ini());
    EXPECT_EQ(w.controls.trayIcon.menu().at(4).text, "원격 알림: 없음");

    // Not an address of a service we speak: refused, nothing kept.
    app.shell.textAnswers = {std::string("https://example.com")};
    w.controls.trayIcon.chooseMenuItem(kTrayMenuSetReport);
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "원격 알림");
    EXPECT_TRUE(app.shell.boxes[0].text.starts_with("원격 알림 주소로 쓸 수 없습니다.")) << app.shell.boxes[0].text;
    EXPECT_FALSE(testsupport::exists(kept));
    // Cancelled: nothing.
    w.controls.trayIcon.chooseMenuItem(kTrayMenuSetReport);
    EXPECT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_FALSE(testsupport::exists(kept));

    const std::string address = server.url("/ping/abc-secret");
    app.shell.textAnswers = {"  " + address + " \r\n"};
    w.controls.trayIcon.chooseMenuItem(kTrayMenuSetReport);
    EXPECT_EQ(app.shell.boxes.size(), 1u);
    ASSERT_TRUE(testsupport::exists(kept));
    EXPECT_EQ(program::reportAddress(app.exeFolder()), address);
    EXPECT_TRUE(!holds(testsupport::readFile(kept), "abc-secret") || testsupport::ownerOnly(kept))
        << "kept in the clear for others to read";
    EXPECT_EQ(testsupport::readFile(app.ini()), iniBefore);
    EXPECT_EQ(w.controls.trayIcon.menu().at(4).text, "원격 알림: " + server.url("/…"));
    EXPECT_TRUE(w.controls.trayIcon.menu().at(6).enabled);
    EXPECT_TRUE(w.controls.trayIcon.menu().at(7).enabled);

    // The test: its answer in a box once it came back, nothing waiting for it meanwhile.
    w.controls.trayIcon.chooseMenuItem(kTrayMenuTestReport);
    auto got = server.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].path.starts_with("/ping/abc-secret/log?rid=")) << got[0].path;
    EXPECT_EQ(got[0].body, "vorun_backup 시험 알림");
    settle();
    ASSERT_EQ(app.shell.boxes.size(), 2u);
    EXPECT_EQ(app.shell.boxes[1].text, "시험 알림이 도착했습니다: " + server.url("/…"));
    server.setMode("status 404");
    w.controls.trayIcon.chooseMenuItem(kTrayMenuTestReport);
    server.waitFor(2);
    settle();
    ASSERT_EQ(app.shell.boxes.size(), 3u);
    EXPECT_EQ(app.shell.boxes[2].text, "시험 알림을 보내지 못했습니다: HTTP 404");
    EXPECT_TRUE(holds(toolTip(), "\n원격 알림 실패 14:30: HTTP 404")) << toolTip();

    // Off: the kept address goes, and so do the reports.
    w.controls.trayIcon.chooseMenuItem(kTrayMenuTurnOffReport);
    EXPECT_FALSE(testsupport::exists(kept));
    EXPECT_EQ(w.controls.trayIcon.menu().at(4).text, "원격 알림: 없음");
    EXPECT_FALSE(holds(toolTip(), "원격 알림")) << toolTip();
    server.setMode("ok");
    w.onBackupNowClicked();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ReportedRun, AServiceThatNeverAnswersHoldsNoRunAndNoCloseAndTheToolTipSaysWhy) {
    server.setMode("hang");
    App& w = start(server.url("/ping/abc"));
    const RunClock::time_point started = RunClock::now();
    w.onBackupNowClicked();
    // The run is over and told while its reports still wait on the service.
    EXPECT_FALSE(w.state().backupRunning);
    EXPECT_EQ(w.health().state(), controls::HealthState::Good);
    EXPECT_FALSE(w.reporter().sender().idle());
    EXPECT_LT(RunClock::now() - started, std::chrono::seconds(30));

    settle();  // five tries of the start, then five of the success
    EXPECT_GE(server.requests().size(), 10u);
    EXPECT_TRUE(holds(toolTip(), "\n원격 알림 실패 14:30: 응답 시간 초과")) << toolTip();

    // Reports waiting on a service that does not answer hold no close.
    app.clock.time = {2024, 1, 15, 14, 31, 0};
    w.onBackupNowClicked();
    server.waitFor(11);
    const RunClock::time_point closing = RunClock::now();
    w.close();
    EXPECT_LT(RunClock::now() - closing, std::chrono::milliseconds(1500));
    EXPECT_EQ(app.shell.quits, 1);
}

} // namespace
