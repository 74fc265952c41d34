// Creation, the first show, the tray, the start-in-tray timer, the close control and query, and
// the activity log as the handlers leave them.
#include <filesystem>

#include "fixture.h"

namespace fs = std::filesystem;
using controls::WindowState;
using coretest::Harness;

namespace {

// Stops after create() and never shows the window, so each value checked here is one the first
// show has yet to change or act on.
TEST(Window, CreationGivesDesignValuesFirstReadingAndDefaults) {
    Harness app;
    // Set before create(), because creation itself takes the reading checked below. 9:41 differs
    // from the harness's usual 14:30, so the hour and minute can only come from this line.
    app.clock.time = {2024, 1, 15, 9, 41, 7};
    App& w = app.create();

    EXPECT_FALSE(w.controls.window.visible());
    EXPECT_FALSE(w.state().shown);
    EXPECT_FALSE(w.controls.serverIpEdit.visible());
    // This text and the log's "Memo1" are design values that stay until the first show empties
    // both controls.
    EXPECT_EQ(w.controls.serverIpEdit.text(), "txt_serverip");
    EXPECT_EQ(w.controls.activityLog.lines(), std::vector<std::string>{"Memo1"});
    EXPECT_FALSE(w.controls.busyRing.visible());
    EXPECT_FALSE(w.controls.busyRing.enabled());
    EXPECT_FALSE(w.controls.trayIcon.visible());
    EXPECT_FALSE(w.controls.startInTrayTimer.enabled());
    EXPECT_EQ(w.controls.driveCombo.items(), (std::vector<std::string>{"c:"}));
    // The clock has read the time once, and is not active yet.
    EXPECT_EQ(w.controls.clock.hour(), 9);
    EXPECT_EQ(w.controls.clock.minute(), 41);
    EXPECT_FALSE(w.controls.clock.active());

    EXPECT_EQ(w.state().serverIp, "127.0.0.1");
    EXPECT_EQ(w.state().databaseFolder, "c:\\vorun\\");
    EXPECT_EQ(w.state().databaseFile, "deliver_center.fdb");
    EXPECT_EQ(w.state().backupFolder, "c:\\VORUN_BACKUP\\");
    EXPECT_FALSE(w.state().backupRunning);
    EXPECT_FALSE(w.state().startInTray);
    EXPECT_TRUE(fs::is_directory(app.backupFolder('c')));
    EXPECT_FALSE(fs::exists(app.ini()));  // the settings wait for the first show
    EXPECT_TRUE(app.shell.boxes.empty());
}

TEST(Window, CreationWithoutWritableDriveCIsSilent) {
    Harness app("d");  // no drive c at all
    App& w = app.create();
    // The default folder name is kept even though the folder cannot be made, and neither creation
    // nor the first show reports that with a box.
    EXPECT_EQ(w.state().backupFolder, "c:\\VORUN_BACKUP\\");
    EXPECT_TRUE(app.shell.boxes.empty());
    w.show();
    EXPECT_TRUE(w.state().shown);
    EXPECT_TRUE(app.shell.boxes.empty());
}

TEST(Window, FirstShowEmptiesLogAndAddressMakesFolderOnChosenDriveAndSweeps) {
    Harness app("cd");
    app.writeIni("[ON]\r\nFD=1\r\nBR=2\r\nBD=d\r\nAT=0\r\n");
    // Creation makes the default folder on C before BD=d has been read. The folder on D must still
    // be absent here, or its presence after show() would prove nothing.
    App& w = app.create();
    EXPECT_TRUE(fs::is_directory(app.backupFolder('c')));
    EXPECT_FALSE(fs::exists(app.backupFolder('d')));
    // An old archive on drive C lies outside the backup folder the settings choose: it stays.
    testsupport::writeFile(app.backupFolder('c') + "/2401061200 vorundb.zip", "old");

    w.show();
    EXPECT_TRUE(w.controls.window.visible());
    EXPECT_TRUE(w.state().shown);
    EXPECT_TRUE(w.controls.activityLog.lines().empty());
    EXPECT_EQ(w.controls.serverIpEdit.text(), "");
    EXPECT_TRUE(fs::is_directory(app.backupFolder('d')));
    EXPECT_TRUE(w.clientLibrary().embedded);
    EXPECT_TRUE(w.controls.clock.active());
    // AT=0 leaves this timer off, while the clock is started whatever AT says.
    EXPECT_FALSE(w.controls.startInTrayTimer.enabled());
    EXPECT_EQ(app.backups('c'), std::vector<std::string>{"2401061200 vorundb.zip"});
}

// Archive names begin with YYMMDDHHMM, and the harness's day is 24-01-15. 2401071200 is eight days
// old and only the fourth newest, so it goes. 2401081200 is seven days old and third newest, so it
// stays.
TEST(Window, StartupSweepRunsAfterTheLoadOnTheChosenFolder) {
    Harness app("cd");
    app.writeIni("[ON]\r\nBD=d\r\nAT=0\r\n");
    // The folder is made by hand because the archives have to be in it before start(), whose first
    // show does the sweep.
    fs::create_directories(app.backupFolder('d'));
    testsupport::writeFile(app.backupFolder('d') + "/2401071200 deliver_center.zip", "8 days");
    testsupport::writeFile(app.backupFolder('d') + "/2401081200 deliver_center.zip", "7 days");
    // The newest three of a database stay whatever their age: two newer ones beside them.
    testsupport::writeFile(app.backupFolder('d') + "/2401141200 deliver_center.zip", "1 day");
    testsupport::writeFile(app.backupFolder('d') + "/2401151200 deliver_center.zip", "today");
    app.start();
    EXPECT_EQ(app.backups('d'), (std::vector<std::string>{"2401081200 deliver_center.zip", "2401141200 deliver_center.zip",
                                                          "2401151200 deliver_center.zip"}));
}

// Each thing the first show does is set up to leave a trace if it ran again: the log would be
// emptied, the new settings loaded, the folder on D made, the old archive swept and both timers
// touched.
TEST(Window, SecondShowDoesNothing) {
    Harness app("cd");
    app.writeIni("[ON]\r\nBR=2\r\nBD=c\r\nAT=0\r\n");
    App& w = app.start();
    w.controls.activityLog.setLines({"typed by the user"});
    w.onHideClicked();

    // What a second first show would act on.
    app.writeIni("[ON]\r\nFD=1\r\nBR=5\r\nBD=d\r\nAT=1\r\n");
    testsupport::writeFile(app.backupFolder('c') + "/2301010000 deliver_center.zip", "old");
    // The first show turned the clock on. Turning it off here lets the last checks tell whether
    // the second show starts it again.
    w.controls.clock.setActive(false);

    w.onTrayDoubleClicked();
    EXPECT_TRUE(w.controls.window.visible());
    // The first settings had no FD line, which left the profile at 0. The file now says FD=1, so a
    // reload would give 1 here, and 5 instead of 2 for the schedule.
    EXPECT_EQ(w.controls.profileCombo.itemIndex(), 0);
    EXPECT_EQ(w.controls.scheduleCombo.itemIndex(), 2);
    EXPECT_EQ(w.controls.activityLog.lines(), std::vector<std::string>{"typed by the user"});
    EXPECT_FALSE(fs::exists(app.backupFolder('d')));
    EXPECT_EQ(app.backups('c'), std::vector<std::string>{"2301010000 deliver_center.zip"});
    EXPECT_FALSE(w.controls.clock.active());
    EXPECT_FALSE(w.controls.startInTrayTimer.enabled());
}

TEST(Window, HideToTrayAndBack) {
    Harness app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
    App& w = app.start();

    // The second round catches state left over from the first. The balloon and to-front counts add
    // up, so they must equal the round number, 1 and then 2.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        w.onHideClicked();
        EXPECT_FALSE(w.controls.window.visible());
        EXPECT_EQ(w.controls.window.windowState(), WindowState::Minimized);
        EXPECT_TRUE(w.controls.trayIcon.visible());
        EXPECT_TRUE(w.controls.trayIcon.animate);
        EXPECT_EQ(w.controls.trayIcon.balloonsShown(), round);  // every hiding shows the balloon again

        w.onTrayDoubleClicked();
        EXPECT_FALSE(w.controls.trayIcon.visible());
        EXPECT_TRUE(w.controls.trayIcon.animate);  // until the close query
        EXPECT_TRUE(w.controls.window.visible());
        EXPECT_EQ(w.controls.window.windowState(), WindowState::Normal);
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
    // "on" and the empty value count as off, just like "0": the text is compared with "1" and not
    // read as a general yes or no.
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"on", false}, Case{"", false}}) {
        SCOPED_TRACE(std::string("AT=") + c.at);
        // A new harness for each case keeps the settings file, the icon and the balloon count of
        // one case out of the next.
        Harness app;
        const std::string ini = std::string("[ON]\r\nBD=c\r\nAT=") + c.at + "\r\n";
        app.writeIni(ini);
        App& w = app.start();
        // The window is shown even for AT=1. Hiding waits for the timer's tick, which the test
        // delivers by calling the handler itself.
        EXPECT_TRUE(w.controls.window.visible());
        EXPECT_EQ(w.controls.startInTrayCheck.checked(), c.toTray);
        EXPECT_EQ(w.controls.startInTrayTimer.enabled(), c.toTray);
        EXPECT_FALSE(w.controls.trayIcon.visible());

        if (c.toTray) {
            w.onStartInTrayTimer();
            EXPECT_FALSE(w.controls.startInTrayTimer.enabled());
            EXPECT_FALSE(w.controls.window.visible());
            EXPECT_TRUE(w.controls.trayIcon.visible());
            EXPECT_EQ(w.controls.trayIcon.balloonsShown(), 1);
        }
        // Neither the load nor the timer writes the file.
        EXPECT_EQ(testsupport::readFile(app.ini()), ini);
    }
}

TEST(Window, TimerTickWithoutAtOneOnlyStopsTheTimer) {
    Harness app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\n");
    App& w = app.start();
    // Switched on by hand, since AT=0 never starts it. The handler stops the timer in either case,
    // but hides the window only if the setting loaded at start was on.
    w.controls.startInTrayTimer.setEnabled(true);
    w.onStartInTrayTimer();
    EXPECT_FALSE(w.controls.startInTrayTimer.enabled());
    EXPECT_TRUE(w.controls.window.visible());
    EXPECT_FALSE(w.controls.trayIcon.visible());
}

TEST(Window, StartInTrayBoxWritesAtAndHidesWhenTicked) {
    Harness app;
    app.writeIni("[ON]\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    App& w = app.start();

    // The box is set first because the handler acts on its checked state. Here the two steps are
    // separate; click() on the model does both.
    w.controls.startInTrayCheck.setChecked(true);
    w.onStartInTrayToggled();
    EXPECT_EQ(app.iniValue("AT"), "1");
    EXPECT_FALSE(w.controls.window.visible());
    EXPECT_TRUE(w.controls.trayIcon.visible());
    EXPECT_FALSE(w.state().startInTray);  // counts from the next start

    // The window has to be back before the box is cleared, so that the checks below can show that
    // clearing it hides nothing and brings up no second balloon.
    w.onTrayDoubleClicked();
    w.controls.startInTrayCheck.setChecked(false);
    w.onStartInTrayToggled();
    EXPECT_EQ(app.iniValue("AT"), "0");
    EXPECT_TRUE(w.controls.window.visible());
    EXPECT_FALSE(w.controls.trayIcon.visible());
    EXPECT_EQ(w.controls.trayIcon.balloonsShown(), 1);
    // Only AT is written.
    EXPECT_EQ(testsupport::readFile(app.ini()), "[ON]\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
}

TEST(Window, CloseControlWhenIdleEndsTheProgramAndRemovesTheIcon) {
    Harness app;
    App& w = app.start();
    // Hiding first puts the icon in the tray and starts its animation. Without this step, the
    // checks that closing ends both would hold from the outset.
    w.onHideClicked();
    w.onCloseClicked();
    EXPECT_EQ(app.shell.quits, 1);
    EXPECT_FALSE(w.controls.window.visible());
    EXPECT_FALSE(w.controls.trayIcon.visible());
    EXPECT_FALSE(w.controls.trayIcon.animate);
    EXPECT_TRUE(app.shell.boxes.empty());
}

// A store-profile run whose client library is missing reaches its request and fails there.
TEST(Window, CloseControlDuringARunShowsTheBusyBoxAndTheFailedRequestLogsItsStartOnly) {
    Harness app;
    app.writeIni("[ON]\r\nFD=1\r\nBD=c\r\nAT=0\r\n");
    fs::create_directories(app.drive('c') + "/vorun");
    // The run needs a database file to get as far as its request. The content need not be a real
    // database, because the missing client library fails the request first.
    testsupport::writeFile(app.drive('c') + "/vorun/vorundb.fdb", "a database file to copy");
    App& w = app.start();
    // The hook is called from inside onBackupNowClicked(), at the point where the run lets waiting
    // input through. That puts the close click in the middle of the run without a second thread.
    app.shell.whileProcessing = [&] { w.onCloseClicked(); };
    w.onBackupNowClicked();

    // The order of the boxes matters: the busy box comes from the click during the run, the
    // failure box from the request afterwards. The assertion also guards the indexing below.
    ASSERT_EQ(app.shell.boxes.size(), 2u);
    EXPECT_EQ(app.shell.boxes[0].text, "백업 진행 중입니다.");
    EXPECT_EQ(app.shell.boxes[0].title, "데이터 백업");
    EXPECT_EQ(app.shell.boxes[1].title, "압축실패");
    EXPECT_FALSE(app.shell.boxes[1].text.empty());
    EXPECT_EQ(app.shell.quits, 0);
    EXPECT_TRUE(w.controls.window.visible());
    // The start line is written before the request and stays when it fails; the finish line is
    // written only on success.
    EXPECT_EQ(w.controls.activityLog.lines(), std::vector<std::string>{"24-01-15 14:30>백업시작"});
    EXPECT_FALSE(w.state().backupRunning);

    // The same click now ends the program, which shows that a failed run also clears the running
    // state.
    w.onCloseClicked();
    EXPECT_EQ(app.shell.quits, 1);
}

TEST(Window, LogLinesGoOnTopInTheirFormat) {
    Harness app;
    App& w = app.start();
    w.controls.activityLog.setLines({"typed by the user"});
    ActivityLogWriter log(w.controls.activityLog, app.clock);
    // Seconds are dropped and not rounded: 14:30:59 is logged as 14:30.
    app.clock.time = {2017, 1, 23, 14, 30, 59};
    log.write(texts::kLogBackupStarted);
    app.clock.time = {2017, 1, 23, 14, 31, 0};
    log.write(texts::kLogBackupFinished);
    // The time goes back on purpose. Lines are placed by the order of writing, not by their time,
    // so 09:05 lands above 14:31. It also shows the hour and minute padded to two digits.
    app.clock.time = {2017, 1, 23, 9, 5, 0};
    log.write(texts::kLogRestoreStarted);
    log.write(texts::kLogRestoreFinished);
    EXPECT_EQ(w.controls.activityLog.lines(), (std::vector<std::string>{"17-01-23 09:05>복원완료", "17-01-23 09:05>복원시작",
                                                          "17-01-23 14:31>백업완료", "17-01-23 14:30>백업시작",
                                                          "typed by the user"}));
}

} // namespace

namespace {

// What a view hands a control's input to runs the application's handler for it: the effect of
// each handler, reached through the models alone.
TEST(Window, EachControlsInputRunsItsHandler) {
    Harness app;
    app.writeIni("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    App& w = app.start();
    auto& c = w.controls;

    c.hideLabel.click();
    EXPECT_FALSE(c.window.visible());
    EXPECT_TRUE(c.trayIcon.visible());
    c.trayIcon.doubleClick();
    EXPECT_TRUE(c.window.visible());
    EXPECT_FALSE(c.trayIcon.visible());

    // Ticking this box is followed by a save before TD is read back, whereas the start-in-tray box
    // below writes AT without one.
    c.quietHoursCheck.click(true);
    c.saveButton.click();
    EXPECT_EQ(app.iniValue("TD"), "1");

    c.restoreButton.click();  // no restore source next to the program
    ASSERT_EQ(app.shell.boxes.size(), 1u);
    EXPECT_EQ(app.shell.boxes.back().title, "복원실패");

    c.startInTrayCheck.click(true);
    EXPECT_EQ(app.iniValue("AT"), "1");
    EXPECT_FALSE(c.window.visible());
    c.trayIcon.doubleClick();

    // Enabled by hand because AT was 0 when the program started. The "1" just written counts from
    // the next start, so this tick only stops the timer.
    c.startInTrayTimer.setEnabled(true);
    c.startInTrayTimer.timeout();
    EXPECT_FALSE(c.startInTrayTimer.enabled()) << "the timer's handler stops it for good";

    // The hour is moved before the tick so that a new reading can be told from the old one. The
    // remainder keeps it within 0 to 23, turning 23 into 0.
    app.clock.time.hour = (app.clock.time.hour + 1) % 24;
    c.clock.tick();
    EXPECT_EQ(c.clock.hour(), app.clock.time.hour) << "a tick takes the clock's reading";

    c.profileCombo.choose(1);  // changes nothing until a save or a run
    EXPECT_EQ(app.iniValue("FD"), "0");

    c.closeLabel.click();
    EXPECT_EQ(app.shell.quits, 1);
    // The shell only counts quits, so the test can go on after the first one. The window's own
    // close request reaches the same ending and makes the count 2.
    c.window.requestClose();
    EXPECT_EQ(app.shell.quits, 2);
}

} // namespace
