// The restore window with the real Firebird, for both profiles (the store's embedded engine, the
// delivery-agency server on 127.0.0.1): opened from the tray icon's menu, it lists the database's
// archives newest first; the second-newest, restored beside the live database through the stages
// the window shows, then put in its place, leaves the live database with that archive's rows and
// the old file kept, as the log tells. A restore asked for while a run works starts after it; a
// cancel and a damaged archive leave nothing new, the damage in a box titled "복원실패".
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/texts.h"
#include "fixture.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace {

using coretest::Harness;

// The fixture leaves two archives, of 13:00 and 13:30, and a live database with rows that neither
// holds, so the rows read from a file tell which state it came from. The tests then work the
// window through its own controls, while the harness's shell collects the boxes, opened documents
// and posted work. Results are judged by rows, log lines and the files that appeared in the
// database's folder since SetUp. The guide's test stands apart, with a harness of its own and no
// restore.
bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The parameter picks the profile: false for the store's embedded engine, true for the
// delivery-agency server.
class RestoreWindow : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::leaveTerminal();
        if (server()) {
            // A skip in SetUp also keeps the test's body from running.
            if (!testsupport::serverListening()) GTEST_SKIP() << "needs the Firebird server on 127.0.0.1:3050";
            coretest::makeDeliveryInstallation(app, 40);
            app.writeIni("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n");
        } else {
            coretest::makeStoreInstallation(app, 40);
            app.writeIni(std::string(coretest::kStoreIni) + "TR=0\r\n");
        }
        // The clock is set before each run because the archive's name takes its stamp from it,
        // here 2401151300.
        app.clock.time = {2024, 1, 15, 13, 0, 0};
        app.start().onBackupNowClicked();
        // Read between the backup and the next insert, so it is exactly what the 13:00 archive
        // holds.
        firstRows = live();
        addRows(100);
        app.clock.time = {2024, 1, 15, 13, 30, 0};
        app.w->onBackupNowClicked();
        // These rows come after the last backup and exist only in the live database; a restore
        // that touched it would lose them.
        addRows(200);
        lastRows = live();
        // A fatal failure here stops the body too, so the tests can count on two archives.
        ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
        ASSERT_EQ(app.backups().size(), 2u);
        // The swap takes its stamp from this time, not from the archive's.
        app.clock.time = {2024, 1, 15, 14, 2, 0};
        // Taken last, so that added() reports only what a test itself brings about.
        before = testsupport::listDir(folder());
    }
    bool server() const { return GetParam(); }
    std::string base() const { return server() ? "deliver_center" : "vorundb"; }
    std::string folder() const { return app.drive('c') + "/vorun"; }
    std::string native(const std::string& name) const { return folder() + "/" + name; }
    std::string live() const { return coretest::dataOf(native(base() + ".fdb"), server()); }
    void addRows(int from) {
        testsupport::query(native(base() + ".fdb"),
                           "INSERT INTO ORDERS VALUES (" + std::to_string(from) + ", 'x', 1); INSERT INTO ORDERS VALUES (" +
                               std::to_string(from + 1) + ", 'y', 2); COMMIT;",
                           server());
    }
    RestorePointsControls& window() { return app.w->controls.restorePoints; }
    // Gives the names that are new since SetUp; a file that vanished does not show. set_difference
    // needs both lists sorted, so this relies on the order listDir returns.
    std::vector<std::string> added() const {
        std::vector<std::string> now = testsupport::listDir(folder()), extra;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(extra));
        return extra;
    }
    // Looks for a part of a line, so callers can start at the ">" and leave out the time before
    // it.
    bool logHas(const std::string& line) const {
        for (const std::string& l : app.w->controls.activityLog.lines())
            if (l.find(line) != std::string::npos) return true;
        return false;
    }

    // Members are built in the order declared: this one is in place before the harness is built
    // and goes after it.
    coretest::Umask open{0};
    Harness app;
    std::string firstRows, lastRows;
    std::vector<std::string> before;
};

TEST_P(RestoreWindow, TheSecondNewestArchiveComesBackBesideTheLiveOneThenTakesItsPlace) {
    // With equal rows the checks below could not tell the archive's data from the live data.
    ASSERT_NE(firstRows, lastRows);
    app.w->controls.trayIcon.chooseMenuItem(kTrayMenuRestorePoints);
    RestorePointsControls& r = window();
    ASSERT_TRUE(r.window.visible());
    ASSERT_EQ(r.pointsList.items().size(), 2u);
    EXPECT_TRUE(startsWith(r.pointsList.items()[0], "24-01-15 13:30")) << r.pointsList.items()[0];
    EXPECT_TRUE(startsWith(r.pointsList.items()[1], "24-01-15 13:00")) << r.pointsList.items()[1];
    EXPECT_FALSE(r.restoreButton.enabled()) << "nothing chosen yet";
    EXPECT_FALSE(r.swapButton.enabled()) << "nothing restored yet";

    // The text may change many times within a stage; a set counts each stage once, whatever the
    // order.
    std::set<std::string> stages;
    r.stageText.observe([&] {
        for (std::string_view s : {texts::kStageUnpacking, texts::kStageRestoring, texts::kStageChecking})
            if (startsWith(r.stageText.text(), s)) stages.insert(std::string(s));
    });
    // The list runs newest first, so index 1 is the 13:00 archive, the one whose rows are in
    // firstRows.
    r.pointsList.choose(1);
    ASSERT_TRUE(r.restoreButton.enabled());
    r.restoreButton.click();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    EXPECT_EQ(stages.size(), 3u) << "unpacking, restoring and checking shown";

    // The stamp is that of the archive, 13:00, although the clock stands at 14:02.
    const std::string restored = base() + "_restored_2401151300.fdb";
    EXPECT_EQ(added(), std::vector<std::string>{restored});
    EXPECT_EQ(coretest::dataOf(native(restored), server()), firstRows);
    EXPECT_EQ(live(), lastRows) << "the live database is never written";
    EXPECT_TRUE(startsWith(r.stageText.text(), texts::kPointRestored)) << r.stageText.text();
    EXPECT_TRUE(logHas(">복원완료 " + platform::nativePath("c:\\vorun\\" + restored)))
        << testing::PrintToString(app.w->controls.activityLog.lines());
    ASSERT_TRUE(r.swapButton.enabled());

    r.swapButton.click();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    const std::string kept = base() + "_before_2401151402.fdb";
    // One new name again, not two: the restored file now bears the live name, which the first
    // listing already had, and only the old database's new name is left over.
    EXPECT_EQ(added(), std::vector<std::string>{kept});
    EXPECT_EQ(live(), firstRows) << "the chosen archive's rows under the live name";
    EXPECT_EQ(coretest::dataOf(native(kept), server()), lastRows) << "the old database kept";
    EXPECT_TRUE(logHas(">교체완료 (이전 파일: " + platform::nativePath("c:\\vorun\\" + kept) + ")"));
    EXPECT_FALSE(r.swapButton.enabled());
    EXPECT_EQ(r.pointsList.items().size(), 2u) << "listed again after the swap";
}

TEST_P(RestoreWindow, ARestoreAskedForDuringARunStartsAfterIt) {
    app.w->controls.trayIcon.chooseMenuItem(kTrayMenuRestorePoints);
    RestorePointsControls& r = window();
    r.pointsList.choose(0);
    app.clock.time = {2024, 1, 15, 14, 0, 0};
    // Clicked while the run's work goes on (the window takes its messages then).
    app.shell.whileProcessing = [&] { r.restoreButton.click(); };
    // The run calls the hook above midway, so the restore is asked for before this call returns.
    app.w->onBackupNowClicked();
    EXPECT_EQ(r.stageText.text(), texts::kStageWaitingForRun);
    EXPECT_TRUE(r.cancelButton.enabled());
    // The request is only noted so far; no file appears until the posted work runs.
    EXPECT_TRUE(added().empty());
    // Stands in for the message loop, which would start the waiting restore.
    app.shell.runPosted();
    ASSERT_TRUE(app.shell.boxes.empty()) << app.shell.boxes.front().text;
    // The run has made a 14:00 archive, by now the newest, yet the restore keeps to the 13:30 one
    // chosen before it.
    EXPECT_EQ(added(), std::vector<std::string>{base() + "_restored_2401151330.fdb"});
    EXPECT_EQ(app.backups().size(), 3u) << "the run went first";
    EXPECT_EQ(r.pointsList.items().size(), 3u) << "the run's archive listed after the restore";
}

TEST_P(RestoreWindow, ACancelAndADamagedArchiveLeaveNothingNew) {
    app.w->controls.trayIcon.chooseMenuItem(kTrayMenuRestorePoints);
    RestorePointsControls& r = window();
    r.pointsList.choose(0);
    // Cancelled while the job works.
    app.shell.whileProcessing = [&] { r.cancelButton.click(); };
    r.restoreButton.click();
    // The click returns once the job has ended, so the cancelled state can be read at once.
    EXPECT_EQ(r.stageText.text(), texts::kRestoreCancelled);
    EXPECT_TRUE(app.shell.boxes.empty());
    EXPECT_TRUE(added().empty());
    EXPECT_FALSE(r.swapButton.enabled());

    // The archive's data damaged after its CRC-32 was written.
    const std::string archive = app.backupFolder() + "/" + app.backups()[1];
    std::string bytes = testsupport::readFile(archive);
    // XOR with a value other than zero changes the byte whatever it was, and the file keeps its
    // length.
    bytes[bytes.size() / 2] ^= 0x55;
    testsupport::writeFile(archive, bytes);
    app.w->controls.trayIcon.chooseMenuItem(kTrayMenuRestorePoints);
    // Index 0 of this list is the same 13:30 archive as index 1 of backups(): the two run in
    // opposite order.
    r.pointsList.choose(0);
    r.restoreButton.click();
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].title, "복원실패");
    // The window repeats the reason, so it can still be read after the box is closed.
    EXPECT_EQ(r.stageText.text(), app.shell.boxes[0].text);
    EXPECT_TRUE(added().empty());
    EXPECT_EQ(live(), lastRows);
    EXPECT_FALSE(r.swapButton.enabled());
}

// The guide beside the program opens in the system's viewer; missing, or with nothing to open it,
// a box names where it was looked for.
TEST(Guide, OpensBesideTheProgramOrABoxSaysWhereItWasLookedFor) {
    Harness app;
    coretest::makeStoreInstallation(app, 3);
    app.writeIni(std::string(coretest::kStoreIni) + "TR=0\r\n");
    App& w = app.start();
    const std::string guide = app.exeFolder() + "vorun_backup_guide.html";
    w.controls.trayIcon.chooseMenuItem(kTrayMenuGuide);
    // First case: the file does not exist yet, so there is a box and no document is handed over.
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes[0].text, "도움말을 열 수 없습니다: " + platform::nativePath(guide));
    EXPECT_TRUE(app.shell.documents.empty());

    testsupport::writeFile(app.exe.path() + "/vorun_backup_guide.html", "<html></html>");
    w.controls.trayIcon.chooseMenuItem(kTrayMenuGuide);
    EXPECT_EQ(app.shell.documents, std::vector<std::string>{guide});
    // Still the one box from before: an opened guide adds none.
    EXPECT_EQ(app.shell.boxes.size(), 1u);
    // The file is there now, but the shell refuses to open it, which must lead to a box as well.
    app.shell.documentOpens = false;
    w.controls.trayIcon.chooseMenuItem(kTrayMenuGuide);
    EXPECT_EQ(app.shell.boxes.size(), 2u);
}

// The names become the end of each test's name, so a failure shows which profile it belongs to.
INSTANTIATE_TEST_SUITE_P(Profiles, RestoreWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Delivery" : "Store"; });

} // namespace
