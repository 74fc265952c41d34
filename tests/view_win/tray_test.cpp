// The tray icon is always reachable: a shell that says no to the icon is asked again until it has
// it, an icon it holds already counts, a notification proves the icon stands, and until the shell
// has it the window hidden to the tray waits minimized on the taskbar. The keyboard's Enter on the
// icon brings the window back as a double-click does.
#include <vector>

#include "winfixture.h"

namespace {

using winviewtest::WinWindowTest;
using winviewtest::waitFor;

// Stands between the view and Wine's shell: says no to the adds it is told to, and can keep the
// icon although it says no (as a shell does whose add timed out at a busy logon).
struct Shell {
    int addsRefused = 0;          // this many NIM_ADDs answer no
    bool refusedAddsLand = false;  // ... and the shell takes the icon all the same
    bool refuseModify = false;    // the shell holds no icon to modify
    std::vector<unsigned long> calls;
    unsigned version = 0;
    std::vector<SIZE> iconSizes;  // of every icon handed over, in order

    view_win::NotifyIconCall call() {
        return [this](unsigned long message, NOTIFYICONDATAW& data) {
            calls.push_back(message);
            if (message == NIM_SETVERSION) version = data.uVersion;
            if ((message == NIM_ADD || message == NIM_MODIFY) && (data.uFlags & NIF_ICON)) iconSizes.push_back(sizeOf(data.hIcon));
            if (message == NIM_ADD && addsRefused > 0) {
                --addsRefused;
                if (refusedAddsLand) ::Shell_NotifyIconW(message, &data);
                return false;
            }
            if (message == NIM_MODIFY && refuseModify) return false;
            return ::Shell_NotifyIconW(message, &data) != FALSE;
        };
    }
    static SIZE sizeOf(HICON icon) {
        ICONINFO info{};
        if (!icon || !::GetIconInfo(icon, &info)) return {0, 0};
        BITMAP bitmap{};
        ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        if (info.hbmColor) ::DeleteObject(info.hbmColor);
        if (info.hbmMask) ::DeleteObject(info.hbmMask);
        return {bitmap.bmWidth, bitmap.bmHeight};
    }
    int count(unsigned long message) const {
        int n = 0;
        for (unsigned long m : calls) n += m == message;
        return n;
    }
};

class TrayReach : public WinWindowTest {
protected:
    void buildWithShell() {
        view_win::MainWindow::Options o;
        o.notifyIcon = fake.call();
        build("", o);
        show();
    }
    void hide() { click(408, 18); }  // "_"
    bool keptOnTaskbar() const {
        return ::IsWindowVisible(hwnd()) && ::IsIconic(hwnd()) && window->keptOnTaskbar() && !window->tray().shown();
    }
    Shell fake;
};

TEST_F(TrayReach, AnIconTheShellRefusesIsAskedForAgainAndTheWindowWaitsOnTheTaskbar) {
    fake.addsRefused = 1;
    fake.refuseModify = true;
    buildWithShell();
    hide();
    ASSERT_TRUE(waitFor([&] { return keptOnTaskbar(); }));
    EXPECT_TRUE(window->tray().retrying());
    // The next ask, a few seconds on: the shell takes it, and the window goes to the tray.
    fake.refuseModify = false;
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }, 3 * view_win::TrayIcon::kRetryMs));
    EXPECT_EQ(fake.count(NIM_ADD), 2);
    EXPECT_FALSE(window->tray().retrying());
    EXPECT_FALSE(window->keptOnTaskbar());
    EXPECT_EQ(fake.version, static_cast<unsigned>(NOTIFYICON_VERSION_4));
    window->tray().onNotification(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(waitFor([&] { return shownNormal(); }));
}

TEST_F(TrayReach, TheWindowKeptOnTheTaskbarComesBackAsTheIconsDoubleClick) {
    fake.addsRefused = 1000;
    fake.refuseModify = true;
    buildWithShell();
    hide();
    ASSERT_TRUE(waitFor([&] { return keptOnTaskbar(); }));
    // The taskbar's button restores a minimized window through the system menu's command.
    ::SendMessageW(hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(waitFor([&] { return shownNormal(); }));
    EXPECT_TRUE(core->controls.window.visible());
    EXPECT_FALSE(window->tray().retrying()) << "no icon is asked for while the window is shown";
}

TEST_F(TrayReach, AnIconTheShellTookThoughItSaidNoIsShownAtOnce) {
    fake.addsRefused = 1;
    fake.refusedAddsLand = true;
    buildWithShell();
    hide();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    EXPECT_EQ(fake.count(NIM_ADD), 1);
    EXPECT_FALSE(window->tray().retrying());
}

TEST_F(TrayReach, ANotificationFromTheShellProvesTheIconAndItsDoubleClickWorks) {
    fake.addsRefused = 1000;
    fake.refuseModify = true;
    buildWithShell();
    hide();
    ASSERT_TRUE(waitFor([&] { return keptOnTaskbar(); }));
    window->tray().onNotification(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(waitFor([&] { return shownNormal(); }));
    EXPECT_FALSE(window->tray().retrying());
}

// The shell shows the icon at the system's small-icon size: drawn at that size, it is never
// resampled (a larger drawing shrunk by the shell blurs the badge), for every health state.
TEST_F(TrayReach, TheIconIsDrawnAtTheSizeTheTrayShowsIt) {
    buildWithShell();
    hide();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    core->controls.trayIcon.setHealth(controls::HealthState::Failed, "");
    winviewtest::pump(50);
    const int small = ::GetSystemMetrics(SM_CXSMICON);
    ASSERT_GT(small, 0);
    ASSERT_GE(fake.iconSizes.size(), 2u);
    for (const SIZE& s : fake.iconSizes) {
        EXPECT_EQ(s.cx, small);
        EXPECT_EQ(s.cy, small);
    }
}

TEST_F(TrayReach, TheIconIsAddedAgainWhenTheTaskbarIsMadeAnew) {
    buildWithShell();
    hide();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    // A new taskbar: the icon is added to it.
    ::SendMessageW(hwnd(), taskbarCreated, 0, 0);
    EXPECT_EQ(fake.count(NIM_ADD), 2);
    EXPECT_TRUE(hiddenToTray());
    // A broadcast the old icon survived: the add says no, the icon stands all the same.
    fake.addsRefused = 1;
    ::SendMessageW(hwnd(), taskbarCreated, 0, 0);
    EXPECT_EQ(fake.count(NIM_ADD), 3);
    EXPECT_FALSE(window->tray().retrying());
    winviewtest::pump(50);
    EXPECT_TRUE(hiddenToTray());
}

TEST_F(TrayReach, EnterOnTheSelectedIconBringsTheWindowBackAndASingleClickDoesNot) {
    buildWithShell();
    hide();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    window->tray().onNotification(NIN_SELECT);  // a click with the version 4 shell
    winviewtest::pump(100);
    EXPECT_TRUE(hiddenToTray());
    window->tray().onNotification(NIN_KEYSELECT);
    EXPECT_TRUE(waitFor([&] { return shownNormal(); }));
}

} // namespace
