// The Win32 window as the user sees it and works it: each kind's native control; the frameless
// window and its first show; the user's input going to the models and handlers, the models'
// changes drawn without running handlers; the title strip's "_" and "X"; the system's close
// requests.
#include <algorithm>
#include <vector>

#include "winfixture.h"

namespace {

using winviewtest::WinWindowTest;
using winviewtest::className;
using winviewtest::waitFor;

DWORD style(HWND w) { return static_cast<DWORD>(::GetWindowLongPtrW(w, GWL_STYLE)); }
bool has(DWORD bits, unsigned long flags) { return (bits & flags) == flags; }

// Places, captions, states and the tab order are the models' (view_cases_test.cpp); here, which
// native control draws each kind, and how.
TEST_F(WinWindowTest, EachKindIsItsNativeControl) {
    build();
    const auto& c = core->controls;
    for (const std::string& name : {c.profileCombo.name, c.scheduleCombo.name, c.driveCombo.name}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(className(child(name)), "ComboBox");
        EXPECT_EQ(style(child(name)) & 0x3u, static_cast<DWORD>(CBS_DROPDOWNLIST));  // a list, not editable
    }
    for (const controls::Button* b : {&c.backupNowButton, &c.saveButton, &c.restoreButton}) {
        EXPECT_EQ(className(child(b->name)), "Button");
        EXPECT_EQ(style(child(b->name)) & static_cast<DWORD>(BS_TYPEMASK), static_cast<DWORD>(BS_PUSHBUTTON));
    }
    for (const controls::CheckBox* b : {&c.startInTrayCheck, &c.quietHoursCheck}) {
        EXPECT_EQ(className(child(b->name)), "Button");
        EXPECT_EQ(style(child(b->name)) & static_cast<DWORD>(BS_TYPEMASK), static_cast<DWORD>(BS_AUTOCHECKBOX));
        EXPECT_EQ(::SendMessageW(child(b->name), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    }
    EXPECT_EQ(className(child(c.serverIpEdit.name)), "Edit");
    for (const controls::Control* m : c.all()) {
        if (HWND w = child(m->name)) {
            EXPECT_EQ(::GetParent(w), hwnd()) << m->name;
        }
    }
    // The log: editable, both scroll bars, no wrap.
    HWND log = child("activityLog");
    EXPECT_EQ(className(log), "Edit");
    EXPECT_TRUE(has(style(log), ES_MULTILINE));
    EXPECT_FALSE(has(style(log), ES_READONLY));
    EXPECT_TRUE(has(style(log), ES_AUTOHSCROLL));  // no wrap
    EXPECT_TRUE(has(style(log), WS_VSCROLL | WS_HSCROLL));
    // The ring waits hidden and still.
    EXPECT_FALSE(window->busyRingAnimating());
}

TEST_F(WinWindowTest, FramelessWindowOfTheDesignSizeCaptionedForTheTaskbar) {
    build();
    const DWORD s = style(hwnd());
    EXPECT_TRUE(has(s, WS_POPUP));
    EXPECT_FALSE(has(s, WS_BORDER) || has(s, WS_DLGFRAME));  // no caption bar, no border
    EXPECT_FALSE(has(s, WS_THICKFRAME));  // not resizable
    EXPECT_TRUE(has(static_cast<DWORD>(::GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)), WS_EX_APPWINDOW));
    RECT client{}, outer{};
    ::GetClientRect(hwnd(), &client);
    ::GetWindowRect(hwnd(), &outer);
    EXPECT_EQ(client.right, 460);
    EXPECT_EQ(client.bottom, 449);
    EXPECT_EQ(outer.right - outer.left, 460);
    EXPECT_EQ(outer.bottom - outer.top, 449);
    EXPECT_EQ(view_win::windowText(hwnd()), "(주)Vorun 백업 유틸리티");
    EXPECT_NE(::SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_FALSE(::IsWindowVisible(hwnd()));  // until the core shows it
}

// The dialog keys walk the models' tab stops round, skipping what is hidden (the address box).
TEST_F(WinWindowTest, TabKeyWalksTheShownTabStopsRound) {
    build();
    show();
    std::vector<std::string> order;
    for (const controls::Control* stop : core->controls.tabStops())
        if (stop->visible()) order.push_back(stop->name);
    ASSERT_EQ(std::count(order.begin(), order.end(), "serverIpEdit"), 0);
    order.push_back(order.front());
    HWND at = child(order[0]);
    for (std::size_t i = 1; i < order.size(); ++i) {
        at = ::GetNextDlgTabItem(hwnd(), at, FALSE);
        EXPECT_EQ(at, child(order[i])) << "after " << order[i - 1];
    }
}

TEST_F(WinWindowTest, FirstShowCentresTheWindowFocusesTheScheduleAndEmptiesTheLog) {
    build();
    show();
    RECT work{}, r{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(hwnd(), &r);
    EXPECT_EQ(r.left, work.left + (work.right - work.left - 460) / 2);
    EXPECT_EQ(r.top, work.top + (work.bottom - work.top - 449) / 2);
    EXPECT_EQ(::GetFocus(), child("scheduleCombo"));
    EXPECT_EQ(view_win::windowText(child("activityLog")), "");
    EXPECT_EQ(view_win::windowText(child("serverIpEdit")), "");
    EXPECT_TRUE(window->clockRunning());  // activated by the first show
}

TEST_F(WinWindowTest, SettingsLoadedAtFirstShowAreDrawnWithoutRunningHandlers) {
    build("[ON]\r\nFD=1\r\nIP=10.0.0.5\r\nBR=3\r\nBD=c\r\nAT=1\r\nTD=1\r\n");
    const std::string before = testsupport::readFile(iniPath());
    show();
    EXPECT_EQ(::SendMessageW(child("profileCombo"), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(::SendMessageW(child("scheduleCombo"), CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(::SendMessageW(child("startInTrayCheck"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessageW(child("quietHoursCheck"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(view_win::windowText(child("serverIpEdit")), "10.0.0.5");
    // Ticking the box from the settings hid nothing and wrote nothing.
    EXPECT_TRUE(::IsWindowVisible(hwnd()));
    EXPECT_EQ(testsupport::readFile(iniPath()), before);
    EXPECT_TRUE(window->startInTrayTimerRunning());
}

TEST_F(WinWindowTest, UserInputGoesToTheModelsAndHandlers) {
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();
    // A choice in a list: the control tells its parent, as it does for the user's choices.
    HWND schedule = child("scheduleCombo");
    ::SendMessageW(schedule, CB_SETCURSEL, 2, 0);
    ::SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(schedule), CBN_SELCHANGE), reinterpret_cast<LPARAM>(schedule));
    EXPECT_EQ(core->controls.scheduleCombo.itemIndex(), 2);
    HWND profile = child("profileCombo");
    ::SendMessageW(profile, CB_SETCURSEL, 1, 0);
    ::SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(profile), CBN_SELCHANGE), reinterpret_cast<LPARAM>(profile));
    EXPECT_EQ(core->controls.profileCombo.itemIndex(), 1);

    // A click on a check box (BM_CLICK is the mouse's press and release): quiet hours only
    // change the model; the start-in-tray box writes AT and hides the window to the tray.
    ::SendMessageW(child("quietHoursCheck"), BM_CLICK, 0, 0);
    EXPECT_TRUE(core->controls.quietHoursCheck.checked());
    EXPECT_EQ(testsupport::readFile(iniPath()).find("TD=1"), std::string::npos);
    ::SendMessageW(child("startInTrayCheck"), BM_CLICK, 0, 0);
    EXPECT_TRUE(core->controls.startInTrayCheck.checked());
    EXPECT_NE(testsupport::readFile(iniPath()).find("AT=1"), std::string::npos);
    EXPECT_TRUE(waitFor([&] { return hiddenToTray(); }));
    window->tray().onNotification(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(waitFor([&] { return shownNormal(); }));

    // "설정저장" stores what the controls hold.
    ::SendMessageW(child("saveButton"), BM_CLICK, 0, 0);
    const std::string ini = testsupport::readFile(iniPath());
    EXPECT_NE(ini.find("FD=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("BR=2"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TD=1"), std::string::npos) << ini;
}

TEST_F(WinWindowTest, ModelChangesRedrawTheControlsAndRunNoHandler) {
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();
    const std::string before = testsupport::readFile(iniPath());
    core->controls.startInTrayCheck.setChecked(true);
    EXPECT_EQ(::SendMessageW(child("startInTrayCheck"), BM_GETCHECK, 0, 0), BST_CHECKED);
    core->controls.scheduleCombo.setItemIndex(4);
    EXPECT_EQ(::SendMessageW(child("scheduleCombo"), CB_GETCURSEL, 0, 0), 4);
    core->controls.scheduleCombo.setItemIndex(9);  // names no item: no selection
    EXPECT_EQ(::SendMessageW(child("scheduleCombo"), CB_GETCURSEL, 0, 0), CB_ERR);
    core->controls.restoreButton.setEnabled(false);
    EXPECT_FALSE(::IsWindowEnabled(child("restoreButton")));
    core->controls.restoreButton.setEnabled(true);
    EXPECT_TRUE(::IsWindowEnabled(child("restoreButton")));
    winviewtest::pump(50);
    // No handler ran: the window stays, nothing was written.
    EXPECT_TRUE(shownNormal());
    EXPECT_EQ(testsupport::readFile(iniPath()), before);

    // The ring turns while enabled and stands while disabled.
    core->controls.busyRing.setVisible(true);
    core->controls.busyRing.setEnabled(true);
    EXPECT_TRUE(window->busyRingAnimating());
    const int step = core->controls.busyRing.step();
    EXPECT_TRUE(waitFor([&] { return core->controls.busyRing.step() != step; }, 2000));
    core->controls.busyRing.setEnabled(false);
    EXPECT_FALSE(window->busyRingAnimating());
    const int stood = core->controls.busyRing.step();
    winviewtest::pump(300);
    EXPECT_EQ(core->controls.busyRing.step(), stood);
}

TEST_F(WinWindowTest, TheLogShowsNewLinesOnTopAndKeepsWhatTheUserTyped) {
    build();
    show();
    HWND log = child("activityLog");
    core->controls.activityLog.insertFirst("24-01-15 14:30>백업시작");
    EXPECT_EQ(view_win::windowText(log), "24-01-15 14:30>백업시작");
    // The user types a line at the end.
    const int end = ::GetWindowTextLengthW(log);
    ::SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(log, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\r\n메모 한 줄"));
    EXPECT_EQ(core->controls.activityLog.lines(), (std::vector<std::string>{"24-01-15 14:30>백업시작", "메모 한 줄"}));
    core->controls.activityLog.insertFirst("24-01-15 14:31>백업완료");
    EXPECT_EQ(view_win::windowText(log), "24-01-15 14:31>백업완료\r\n24-01-15 14:30>백업시작\r\n메모 한 줄");
}

TEST_F(WinWindowTest, HideLabelPutsTheIconInTheTrayAndADoubleClickOfAnyButtonBringsTheWindowBack) {
    build();
    show();
    RECT before{};
    ::GetWindowRect(hwnd(), &before);
    click(408, 18);  // "_" (391,1 34x34)
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    EXPECT_EQ(core->controls.trayIcon.balloonsShown(), 1);
    EXPECT_EQ(window->tray().balloonsDrawn(), 1);
    // Single clicks leave the window in the tray; a double-click with the right button brings it back.
    window->tray().onNotification(WM_RBUTTONDOWN);
    window->tray().onNotification(WM_RBUTTONUP);
    window->tray().onNotification(WM_LBUTTONUP);
    winviewtest::pump(100);
    EXPECT_TRUE(hiddenToTray());
    window->tray().onNotification(WM_RBUTTONDBLCLK);
    ASSERT_TRUE(waitFor([&] { return shownNormal(); }));
    RECT after{};
    ::GetWindowRect(hwnd(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(shell.fronts, 1);
    // And with the middle one.
    click(408, 18);
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    EXPECT_EQ(window->tray().balloonsDrawn(), 2);  // every hiding shows the balloon again
    window->tray().onNotification(WM_MBUTTONDBLCLK);
    EXPECT_TRUE(waitFor([&] { return shownNormal(); }));
}

TEST_F(WinWindowTest, ALabelClickIsAPressAndAReleaseInsideIt) {
    build();
    show();
    // Pressed on "_", released on "X": neither runs.
    ::SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(408, 18));
    ::SendMessageW(hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(442, 18));
    // Pressed on the strip beside them: nothing either.
    click(200, 18);
    winviewtest::pump(100);
    EXPECT_TRUE(shownNormal());
    EXPECT_EQ(shell.quits, 0);
}

TEST_F(WinWindowTest, CloseLabelEndsTheLoopAndRemovesTheIcon) {
    build();
    show();
    click(408, 18);
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    window->tray().onNotification(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(waitFor([&] { return shownNormal(); }));
    click(442, 18);  // "X" (425,1 34x34)
    EXPECT_EQ(shell.quits, 1);
    EXPECT_TRUE(waitFor([&] { return !::IsWindowVisible(hwnd()); }));
    EXPECT_FALSE(window->tray().shown());
}

TEST_F(WinWindowTest, CloseLabelDuringABackupRunShowsTheBusyBoxAndTheWindowStays) {
    build("[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();
    // The store database is missing, so the run fails after its gate; "X" is clicked while the
    // run processes its messages.
    bool clicked = false;
    shell.whileProcessing = [&] {
        click(442, 18);
        clicked = true;
    };
    ::SendMessageW(child("backupNowButton"), BM_CLICK, 0, 0);
    ASSERT_TRUE(clicked);
    ASSERT_GE(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes.front().text, "백업 진행 중입니다.");
    EXPECT_EQ(shell.boxes.front().title, "데이터 백업");
    EXPECT_EQ(shell.quits, 0);
    EXPECT_TRUE(shownNormal());
}

TEST_F(WinWindowTest, CloseRequestsWhileIdleAreGranted) {
    build();
    show();
    EXPECT_EQ(::SendMessageW(hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
    ::SendMessageW(hwnd(), WM_ENDSESSION, FALSE, 0);  // the session goes on
    EXPECT_EQ(shell.quits, 0);
    EXPECT_TRUE(shownNormal());
    ::SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4, the taskbar's close
    EXPECT_EQ(shell.quits, 1);
    EXPECT_FALSE(core->controls.window.visible());
    EXPECT_TRUE(::IsWindow(hwnd()));  // the program, not the system, ends it
    core->show();
    ASSERT_TRUE(waitFor([&] { return ::IsWindowVisible(hwnd()) != FALSE; }));
    ::SendMessageW(hwnd(), WM_CLOSE, 0, 0);  // another program's, as the installer's
    EXPECT_EQ(shell.quits, 2);
    // The session ends: the close runs inside the message, before the process goes.
    core->show();
    ASSERT_TRUE(waitFor([&] { return ::IsWindowVisible(hwnd()) != FALSE; }));
    ::SendMessageW(hwnd(), WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF));
    EXPECT_EQ(shell.quits, 3);
    EXPECT_FALSE(core->controls.window.visible());
    EXPECT_TRUE(shell.boxes.empty());
}

// During a run: the user's close gets the busy box; the session's end is held with its reason,
// and another program's close (the installer's) ends the program once the run has, without a box.
TEST_F(WinWindowTest, DuringARunTheUsersCloseIsRefusedAndOtherClosesWaitForIt) {
    build("[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();
    LRESULT query = -1;
    bool refused = false, waiting = false;
    shell.whileProcessing = [&] {
        query = ::SendMessageW(hwnd(), WM_QUERYENDSESSION, 0, 0);
        ::SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
        refused = shell.boxes.size() == 1 && shell.boxes[0].text == "백업 진행 중입니다." && shell.quits == 0;
        ::SendMessageW(hwnd(), WM_CLOSE, 0, 0);
        waiting = shell.quits == 0 && shell.boxes.size() == 1 && !core->controls.window.visible();
    };
    ::SendMessageW(child("backupNowButton"), BM_CLICK, 0, 0);
    ASSERT_EQ(shell.processed, 1);
    EXPECT_EQ(query, FALSE) << "the session's end is held while the run works";
    EXPECT_TRUE(refused);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(shell.quits, 1) << "the run has ended: so has the program";
    EXPECT_EQ(::SendMessageW(hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
}

TEST_F(WinWindowTest, StartInTrayHidesTheWindowAtTheTimersTickOnce) {
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=1\r\nTD=0\r\n");
    show();
    EXPECT_TRUE(window->startInTrayTimerRunning());
    EXPECT_TRUE(::IsWindowVisible(hwnd()));
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }, 5000));
    EXPECT_FALSE(window->startInTrayTimerRunning());
}

} // namespace
