// Creation, the first show, the tray, the start-in-tray timer, the close control and query, and
// the activity log as the handlers leave them.
#include <filesystem>

#include "fixture.h"

namespace fs = std::filesystem;
using controls::WindowState;
using mainftest::App;

namespace {

// Stops between creation and the first Show, so the components still hold their design values,
// while the constructor has already run its own steps: the clock reading, the drive list and the
// backup folder.
TEST(Window, CreationGivesDesignValuesFirstReadingAndDefaults) {
    App app;
    app.clock.time = {2024, 1, 15, 9, 41, 7};
    Tmainf& w = app.create();

    EXPECT_FALSE(w.form.Visible());
    EXPECT_FALSE(w.Shown());
    EXPECT_FALSE(w.txt_serverip.Visible());
    // The edit and the memo carry their own names as text until the first show empties them.
    EXPECT_EQ(w.txt_serverip.Text(), "txt_serverip");
    EXPECT_EQ(w.Memo1.Lines(), std::vector<std::string>{"Memo1"});
    EXPECT_FALSE(w.AdvCircularProgress1.Visible());
    EXPECT_FALSE(w.AdvCircularProgress1.Enabled());
    EXPECT_FALSE(w.TrayIcon1.Visible());
    EXPECT_FALSE(w.Timer1.Enabled());
    EXPECT_EQ(w.cbx_backdrive.Items(), (std::vector<std::string>{"c:"}));
    // The clock has read the time once, and is not active yet.
    EXPECT_EQ(w.VrClock1.Hours(), 9);
    EXPECT_EQ(w.VrClock1.Minutes(), 41);
    EXPECT_FALSE(w.VrClock1.Active());

    // No settings file exists in this run, so these are the values the form falls back on. The
    // flags are strings, and an empty AutoTray differs from "0".
    EXPECT_EQ(w.ServerIp(), "127.0.0.1");
    EXPECT_EQ(w.DatabaseDir(), "c:\\vorun\\");
    EXPECT_EQ(w.DatabaseFile(), "deliver_center.fdb");
    EXPECT_EQ(w.BackupDir(), "c:\\VORUN_BACKUP\\");
    EXPECT_EQ(w.BackupNow(), "0");
    EXPECT_EQ(w.AutoTray(), "");
    // Creation makes the folder on drive C before any settings are read. A folder on another
    // chosen drive has to wait for the first show.
    EXPECT_TRUE(fs::is_directory(app.backupFolder('c')));
    EXPECT_FALSE(fs::exists(app.ini()));  // the settings wait for the first show
    EXPECT_TRUE(app.shell.boxes.empty());
}

TEST(Window, CreationWithoutWritableDriveCIsSilent) {
    App app("d");  // no drive c at all
    Tmainf& w = app.create();
    // The directory still names drive C although its folder could not be made. Neither creation
    // nor the first show may report that failure in a box.
    EXPECT_EQ(w.BackupDir(), "c:\\VORUN_BACKUP\\");
    EXPECT_TRUE(app.shell.boxes.empty());
    w.Show();
    EXPECT_TRUE(w.Shown());
    EXPECT_TRUE(app.shell.boxes.empty());
}

TEST(Window, FirstShowEmptiesLogAndAddressMakesFolderOnChosenDriveAndSweeps) {
    App app("cd");
    // BD=d moves the backup folder to drive D, but only once Show has read the file. Until then
    // just the folder on drive C exists.
    app.writeIni("[ON]\r\nFD=1\r\nBR=2\r\nBD=d\r\nAT=0\r\n");
    Tmainf& w = app.create();
    EXPECT_TRUE(fs::is_directory(app.backupFolder('c')));
    EXPECT_FALSE(fs::exists(app.backupFolder('d')));
    // An old archive on drive C lies outside the backup folder the settings choose: it stays.
    testsupport::writeFile(app.backupFolder('c') + "/2401061200 vorundb.zip", "old");

    w.Show();
    EXPECT_TRUE(w.form.Visible());
    EXPECT_TRUE(w.Shown());
    EXPECT_TRUE(w.Memo1.Lines().empty());
    EXPECT_EQ(w.txt_serverip.Text(), "");
    EXPECT_TRUE(fs::is_directory(app.backupFolder('d')));
    EXPECT_TRUE(w.FDPhysFBDriverLink1.Embedded);
    EXPECT_TRUE(w.VrClock1.Active());
    EXPECT_FALSE(w.Timer1.Enabled());
    // At 2024-01-15 this archive is nine days old, past what the sweep keeps, so it survives only
    // because the sweep looks in the chosen folder on drive D.
    EXPECT_EQ(app.backups('c'), std::vector<std::string>{"2401061200 vorundb.zip"});
}

TEST(Window, StartupSweepRunsAfterTheLoadOnTheChosenFolder) {
    App app("cd");
    app.writeIni("[ON]\r\nBD=d\r\nAT=0\r\n");
    fs::create_directories(app.backupFolder('d'));
    // Both files are written moments apart, so only the stamps in their names can tell them apart.
    // With the clock at 14:30 on the 15th, the one from the 8th at 12:00 is 7 days and 2.5 hours
    // old and still stays, so the limit is not a plain 168 hours.
    testsupport::writeFile(app.backupFolder('d') + "/2401071200 deliver_center.zip", "8 days");
    testsupport::writeFile(app.backupFolder('d') + "/2401081200 deliver_center.zip", "7 days");
    app.start();
    EXPECT_EQ(app.backups('d'), std::vector<std::string>{"2401081200 deliver_center.zip"});
}

TEST(Window, SecondShowDoesNothing) {
    App app("cd");
    app.writeIni("[ON]\r\nBR=2\r\nBD=c\r\nAT=0\r\n");
    Tmainf& w = app.start();
    w.Memo1.setLines({"typed by the user"});
    // The window must be hidden first, so that the double click on the tray icon really shows the
    // form a second time.
    w.최소화Click(&w.최소화);

    // What a second first show would act on.
    app.writeIni("[ON]\r\nFD=1\r\nBR=5\r\nBD=d\r\nAT=1\r\n");
    testsupport::writeFile(app.backupFolder('c') + "/2301010000 deliver_center.zip", "old");
    // The first show switches the clock on. Switched off here, it would come back on if the
    // startup steps ran again.
    w.VrClock1.setActive(false);

    w.TrayIcon1DblClick(&w.TrayIcon1);
    EXPECT_TRUE(w.form.Visible());
    // The lists still hold what the first load gave: index 0 without an FD entry, and index 2 from
    // BR=2. A second load would give 1 and 5.
    EXPECT_EQ(w.cbx_database.ItemIndex(), 0);
    EXPECT_EQ(w.cbx_backupr.ItemIndex(), 2);
    EXPECT_EQ(w.Memo1.Lines(), std::vector<std::string>{"typed by the user"});
    EXPECT_FALSE(fs::exists(app.backupFolder('d')));
    EXPECT_EQ(app.backups('c'), std::vector<std::string>{"2301010000 deliver_center.zip"});
    EXPECT_FALSE(w.VrClock1.Active());
    EXPECT_FALSE(w.Timer1.Enabled());
}

TEST(Window, HideToTrayAndBack) {
    App app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
    Tmainf& w = app.start();

    // The second round shows that restoring leaves the form ready to be hidden again. The counters
    // must equal the round number, so each handler acts exactly once per call.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        w.최소화Click(&w.최소화);
        EXPECT_FALSE(w.form.Visible());
        EXPECT_EQ(w.form.windowState(), WindowState::wsMinimized);
        EXPECT_TRUE(w.TrayIcon1.Visible());
        EXPECT_TRUE(w.TrayIcon1.Animate);
        EXPECT_EQ(w.TrayIcon1.balloonsShown(), round);  // every hiding shows the balloon again

        w.TrayIcon1DblClick(&w.TrayIcon1);
        EXPECT_FALSE(w.TrayIcon1.Visible());
        EXPECT_TRUE(w.TrayIcon1.Animate);  // until the close query
        EXPECT_TRUE(w.form.Visible());
        EXPECT_EQ(w.form.windowState(), WindowState::wsNormal);
        EXPECT_EQ(app.shell.fronts, round);
    }
    EXPECT_TRUE(app.shell.boxes.empty());
}

// AT at start: exactly "1" sends the window to the tray at the timer's one tick.
TEST(Window, StartInTrayOnlyForAtOne) {
    struct Case {
        const char* at;
        bool toTray;
    };
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"on", false}, Case{"", false}}) {
        SCOPED_TRACE(std::string("AT=") + c.at);
        App app;
        const std::string ini = std::string("[ON]\r\nBD=c\r\nAT=") + c.at + "\r\n";
        app.writeIni(ini);
        Tmainf& w = app.start();
        // Even with AT=1 the window is visible after the start. Hiding is left to the timer, whose
        // tick the test calls by hand instead of waiting for it.
        EXPECT_TRUE(w.form.Visible());
        EXPECT_EQ(w.자동트레이.Checked(), c.toTray);
        EXPECT_EQ(w.Timer1.Enabled(), c.toTray);
        EXPECT_FALSE(w.TrayIcon1.Visible());

        if (c.toTray) {
            w.Timer1Timer(&w.Timer1);
            EXPECT_FALSE(w.Timer1.Enabled());
            EXPECT_FALSE(w.form.Visible());
            EXPECT_TRUE(w.TrayIcon1.Visible());
            EXPECT_EQ(w.TrayIcon1.balloonsShown(), 1);
        }
        // Neither the load nor the timer writes the file.
        EXPECT_EQ(testsupport::readFile(app.ini()), ini);
    }
}

TEST(Window, TimerTickWithoutAtOneOnlyStopsTheTimer) {
    App app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
    Tmainf& w = app.start();
    // The start leaves the timer off for AT=0, so it is switched on by hand. The tick must check
    // the setting itself and not take its own running as a yes.
    w.Timer1.setEnabled(true);
    w.Timer1Timer(&w.Timer1);
    EXPECT_FALSE(w.Timer1.Enabled());
    EXPECT_TRUE(w.form.Visible());
    EXPECT_FALSE(w.TrayIcon1.Visible());
}

TEST(Window, StartInTrayBoxWritesAtAndHidesWhenTicked) {
    App app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    Tmainf& w = app.start();

    w.자동트레이.setChecked(true);
    w.자동트레이Click(&w.자동트레이);
    EXPECT_EQ(app.iniValue("AT"), "1");
    EXPECT_FALSE(w.form.Visible());
    EXPECT_TRUE(w.TrayIcon1.Visible());
    EXPECT_EQ(w.AutoTray(), "0");  // counts from the next start

    // The window comes back first, otherwise the visibility check after unticking could not tell
    // whether that click leaves the window alone.
    w.TrayIcon1DblClick(&w.TrayIcon1);
    w.자동트레이.setChecked(false);
    w.자동트레이Click(&w.자동트레이);
    EXPECT_EQ(app.iniValue("AT"), "0");
    EXPECT_TRUE(w.form.Visible());
    EXPECT_FALSE(w.TrayIcon1.Visible());
    // The one balloon is from ticking the box. Unticking writes AT but does not go through the
    // tray.
    EXPECT_EQ(w.TrayIcon1.balloonsShown(), 1);
    // Only AT is written.
    EXPECT_EQ(testsupport::readFile(app.ini()), "[ON]\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
}

TEST(Window, CloseControlWhenIdleEndsTheProgramAndRemovesTheIcon) {
    App app;
    Tmainf& w = app.start();
    // Hiding first puts the icon up and starts its animation, so there is something for the close
    // control to take away.
    w.최소화Click(&w.최소화);
    w.종료Click(&w.종료);
    EXPECT_EQ(app.shell.quits, 1);
    EXPECT_FALSE(w.form.Visible());
    EXPECT_FALSE(w.TrayIcon1.Visible());
    EXPECT_FALSE(w.TrayIcon1.Animate);
    EXPECT_TRUE(app.shell.boxes.empty());
}

// A store-profile run whose client library is missing reaches its request and fails there.
TEST(Window, CloseControlDuringARunShowsTheBusyBoxAndTheFailedRequestLogsItsStartOnly) {
    App app;
    app.writeIni("[ON]\r\nFD=1\r\nBD=c\r\nAT=0\r\n");
    Tmainf& w = app.start();
    // The hook presses the close control while the backup handler is still running. The busy box
    // therefore comes before the box for the failed request.
    app.shell.whileProcessing = [&] { w.종료Click(&w.종료); };
    w.지금백업Click(&w.지금백업);

    ASSERT_EQ(app.shell.boxes.size(), 2u);
    EXPECT_EQ(app.shell.boxes[0].text, "백업 진행 중입니다.");
    EXPECT_EQ(app.shell.boxes[0].title, "데이터 백업");
    EXPECT_EQ(app.shell.boxes[1].title, "압축실패");
    EXPECT_FALSE(app.shell.boxes[1].text.empty());
    EXPECT_EQ(app.shell.quits, 0);
    EXPECT_TRUE(w.form.Visible());
    // The failure skips the line for a finished backup, but the busy flag must still return to
    // "0", or the close control below would go on refusing.
    EXPECT_EQ(w.Memo1.Lines(), std::vector<std::string>{"24-01-15 14:30>백업시작"});
    EXPECT_EQ(w.BackupNow(), "0");

    w.종료Click(&w.종료);
    EXPECT_EQ(app.shell.quits, 1);
}

TEST(Window, CloseQueryNeverRefuses) {
    App app;
    Tmainf& w = app.start();
    bool canClose = true;
    w.FormCloseQuery(&w.form, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(app.shell.quits, 0);

    // Also in the middle of a run (a missing client library makes it fail at its request).
    w.cbx_database.setItemIndex(1);
    app.shell.whileProcessing = [&] {
        bool duringRun = true;
        w.FormCloseQuery(&w.form, duringRun);
        // Checking the flag along with the answer proves that the query was asked in the middle of
        // a run and not before or after it.
        canClose = duringRun && w.BackupNow() == "1";
    };
    // Cleared before the run, so the test fails if the hook is never called.
    canClose = false;
    w.지금백업Click(&w.지금백업);
    EXPECT_TRUE(canClose);
}

TEST(Window, CbxDatabaseClickDoesNothing) {
    App app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
    Tmainf& w = app.start();
    const std::string before = testsupport::readFile(app.ini());
    w.cbx_database.setItemIndex(1);
    w.cbx_databaseClick(&w.cbx_database);
    // Selecting the other database leaves both the current file name and the settings file as they
    // were.
    EXPECT_EQ(w.DatabaseFile(), "deliver_center.fdb");
    EXPECT_EQ(testsupport::readFile(app.ini()), before);
}

TEST(Window, LogLinesGoOnTopInTheirFormat) {
    App app;
    Tmainf& w = app.start();
    w.Memo1.setLines({"typed by the user"});
    // The 59 seconds are cut off, not rounded: the line reads 14:30.
    app.clock.time = {2017, 1, 23, 14, 30, 59};
    w.FDIBBackup1BeforeExecute(&w.FDIBBackup1);
    app.clock.time = {2017, 1, 23, 14, 31, 0};
    w.FDIBBackup1AfterExecute(&w.FDIBBackup1);
    // An earlier time than the lines before it: new lines go on top by order of arrival, not by
    // their stamps. It also checks the leading zeros, 09:05.
    app.clock.time = {2017, 1, 23, 9, 5, 0};
    w.FDIBRestore1BeforeExecute(&w.FDIBRestore1);
    w.FDIBRestore1AfterExecute(&w.FDIBRestore1);
    EXPECT_EQ(w.Memo1.Lines(), (std::vector<std::string>{"17-01-23 09:05>복원완료", "17-01-23 09:05>복원시작",
                                                          "17-01-23 14:31>백업완료", "17-01-23 14:30>백업시작",
                                                          "typed by the user"}));
}

} // namespace
