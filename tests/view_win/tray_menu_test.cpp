// The tray icon's menu: a right click opens it once the double-click interval has passed without a
// second press, at the pointer; a right double-click brings the window back and opens none; the
// keyboard's menu key opens it at once, at the icon. The menu is the model's, built anew each time,
// its disabled items grayed, and the item chosen goes to the model.
#include <string>
#include <vector>

#include "core/choices.h"
#include "winfixture.h"

namespace {

using winviewtest::WinWindowTest;
using winviewtest::waitFor;

// A popup menu as the user would see it.
struct MenuSeen {
    std::vector<int> ids;
    std::vector<std::wstring> texts;
    std::vector<bool> grayed;
    std::vector<bool> lines;  // a line between groups, not an item
    unsigned flags = 0;
    POINT at{};
    HWND owner = nullptr;
};

MenuSeen read(HMENU menu) {
    MenuSeen seen;
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        seen.ids.push_back(static_cast<int>(::GetMenuItemID(menu, i)));
        seen.texts.emplace_back(text);
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // A line is no item, grayed or not (some systems say it is).
        seen.lines.push_back((state & MF_SEPARATOR) != 0);
        seen.grayed.push_back((state & MF_GRAYED) != 0 && !seen.lines.back());
    }
    return seen;
}

const std::vector<controls::TrayMenuItem> kMenu{
    {kTrayMenuSecondDestination, "두 번째 백업 위치: 없음", false},
    {kTrayMenuChooseSecond, "두 번째 백업 위치 지정...", true},
    {kTrayMenuTurnOffSecond, "두 번째 백업 위치 끄기", false},
    {kTrayMenuSeparator, "", false},
    {kTrayMenuSetReport, "원격 알림 주소 지정...", true},
};

class TrayMenu : public WinWindowTest {
protected:
    // The window hidden to the tray, the icon standing, the model's menu set. shellTakesVersion4:
    // the shell answers yes to NOTIFYICON_VERSION_4 (and then says where each event happened).
    void buildInTray(bool shellTakesVersion4 = true, bool realMenu = false) {
        view_win::MainWindow::Options o;
        o.notifyIcon = [shellTakesVersion4](unsigned long message, NOTIFYICONDATAW& data) {
            if (message == NIM_SETVERSION) return shellTakesVersion4;
            return ::Shell_NotifyIconW(message, &data) != FALSE;
        };
        if (!realMenu)
            o.trackMenu = [this](view_win::Hmenu menu, unsigned flags, int x, int y, view_win::Hwnd owner) {
                MenuSeen seen = read(menu);
                seen.flags = flags;
                seen.at = {x, y};
                seen.owner = owner;
                opened.push_back(seen);
                return answer;
            };
        build("", o);
        show();
        hide();
        core->controls.trayIcon.setMenu(kMenu);
        core->controls.trayIcon.onMenuItem = [this](int id) { chosen.push_back(id); };
    }
    void hide() {
        click(408, 18);  // "_"
        ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    }
    // A notification of the icon as the version 4 shell sends it: the event, and where.
    void notify(unsigned event, int x = 0, int y = 0) { window->tray().onNotification(event, MAKEWPARAM(x, y)); }
    static unsigned expectedFlags() {
        return static_cast<unsigned>(TPM_RETURNCMD | TPM_RIGHTBUTTON |
                                     (::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN));
    }

    std::vector<MenuSeen> opened;
    int answer = 0;  // what the user chooses in the menu (0: nothing)
    std::vector<int> chosen;
};

TEST_F(TrayMenu, ARightClickOpensTheMenuAtThePointerOnceTheDoubleClickIntervalHasPassed) {
    buildInTray();
    answer = kTrayMenuChooseSecond;
    // A right click, as the version 4 shell reports it: press, release, and its WM_CONTEXTMENU.
    notify(WM_RBUTTONDOWN, 1210, 1000);
    notify(WM_RBUTTONUP, 1210, 1000);
    notify(WM_CONTEXTMENU, 1210, 1000);
    EXPECT_TRUE(window->tray().menuPending());
    EXPECT_TRUE(opened.empty()) << "not before the double-click interval has passed";

    // The owner's timer opens it.
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 4 * static_cast<int>(::GetDoubleClickTime()) + 2000));
    winviewtest::pump(50);
    ASSERT_EQ(opened.size(), 1u);
    const MenuSeen& m = opened[0];
    EXPECT_EQ(m.ids, (std::vector<int>{kTrayMenuSecondDestination, kTrayMenuChooseSecond, kTrayMenuTurnOffSecond, 0,
                                       kTrayMenuSetReport}));
    EXPECT_EQ(m.texts, (std::vector<std::wstring>{L"두 번째 백업 위치: 없음", L"두 번째 백업 위치 지정...", L"두 번째 백업 위치 끄기",
                                                  L"", L"원격 알림 주소 지정..."}));
    EXPECT_EQ(m.grayed, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(m.lines, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(m.flags, expectedFlags());
    EXPECT_EQ(m.at.x, 1210);
    EXPECT_EQ(m.at.y, 1000);
    EXPECT_EQ(m.owner, hwnd());
    EXPECT_EQ(chosen, (std::vector<int>{kTrayMenuChooseSecond}));
    EXPECT_FALSE(window->tray().menuPending());
    EXPECT_FALSE(window->tray().menuOpen());
    EXPECT_TRUE(hiddenToTray()) << "the menu leaves the window in the tray";
}

// The menu is the model's as it stands when it opens: a change made meanwhile shows.
TEST_F(TrayMenu, TheMenuIsBuiltFromTheModelEachTimeItOpens) {
    buildInTray();
    notify(WM_CONTEXTMENU, 1210, 1000);
    core->controls.trayIcon.setMenu({{kTrayMenuSecondDestination, "두 번째 백업 위치: E:\\VORUN_BACKUP\\", false},
                                     {kTrayMenuChooseSecond, "두 번째 백업 위치 지정...", true},
                                     {kTrayMenuTurnOffSecond, "두 번째 백업 위치 끄기", true}});
    notify(WM_CONTEXTMENU, 1210, 1000);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].grayed, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(opened[1].texts[0], L"두 번째 백업 위치: E:\\VORUN_BACKUP\\");
    EXPECT_EQ(opened[1].grayed, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(chosen.empty()) << "closed without a choice";
}

// A second right press within the interval makes the two a double-click: the window comes back
// and no menu waits, whether the shell reports the second press as a double-click or as a press.
TEST_F(TrayMenu, ASecondRightPressWithinTheIntervalIsADoubleClickAndOpensNoMenu) {
    struct Case {
        const char* name;
        std::vector<unsigned> events;
    };
    const std::vector<Case> cases{
        {"the shell's double-click", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU, WM_RBUTTONDBLCLK, WM_RBUTTONUP, WM_CONTEXTMENU}},
        {"two presses", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}},
        {"an older shell's double-click", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}},
    };
    buildInTray();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!hiddenToTray()) hide();
        const int fronts = shell.fronts;
        for (unsigned e : c.events) notify(e, 1210, 1000);
        EXPECT_FALSE(window->tray().menuPending());
        EXPECT_TRUE(waitFor([&] { return shownNormal(); }));
        EXPECT_EQ(shell.fronts, fronts + 1) << "one double-click";
        // A timer message already queued when the wait was called off opens nothing.
        window->tray().onMenuTimer();
        EXPECT_TRUE(opened.empty());
    }
}

// The keyboard's menu key or Shift+F10 on the selected icon: the shell's WM_CONTEXTMENU with no
// press before it opens the menu at once, at the point the shell gives (the icon).
TEST_F(TrayMenu, TheKeyboardsMenuKeyOpensTheMenuAtOnce) {
    buildInTray();
    answer = kTrayMenuChooseSecond;
    notify(WM_CONTEXTMENU, 1190, 1008);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].at.x, 1190);
    EXPECT_EQ(opened[0].at.y, 1008);
    EXPECT_EQ(opened[0].flags, expectedFlags());
    EXPECT_EQ(chosen, (std::vector<int>{kTrayMenuChooseSecond}));
    EXPECT_FALSE(window->tray().menuPending());

    // After a right click's WM_CONTEXTMENU (the mouse's), the next one is the keyboard's again.
    notify(WM_RBUTTONDOWN, 1210, 1000);
    notify(WM_RBUTTONUP, 1210, 1000);
    notify(WM_CONTEXTMENU, 1210, 1000);
    EXPECT_EQ(opened.size(), 1u);
    notify(WM_CONTEXTMENU, 1190, 1008);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(window->tray().menuPending()) << "the keyboard's menu replaces the click's";
}

// A shell without version 4 says nothing of where: the click's menu opens where the pointer was at
// the release.
TEST_F(TrayMenu, WithAnOlderShellTheMenuOpensAtThePointer) {
    buildInTray(/*shellTakesVersion4=*/false);
    ::SetCursorPos(300, 400);
    POINT pointer{};
    ::GetCursorPos(&pointer);
    window->tray().onNotification(WM_RBUTTONDOWN, 1);  // wParam: the icon's id
    window->tray().onNotification(WM_RBUTTONUP, 1);
    ::SetCursorPos(600, 700);  // moved on while the interval runs
    ASSERT_TRUE(window->tray().menuPending());
    window->tray().onMenuTimer();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].at.x, pointer.x);
    EXPECT_EQ(opened[0].at.y, pointer.y);
}

// No items, or an icon the window has taken back: nothing opens.
TEST_F(TrayMenu, NoMenuWithoutItemsOrWhileTheWindowIsShown) {
    buildInTray();
    core->controls.trayIcon.setMenu({});
    notify(WM_CONTEXTMENU, 1210, 1000);
    notify(WM_RBUTTONDOWN, 1210, 1000);
    notify(WM_RBUTTONUP, 1210, 1000);
    window->tray().onMenuTimer();
    EXPECT_TRUE(opened.empty());

    // A click's menu still waiting when the window comes back (a left double-click) is called off.
    core->controls.trayIcon.setMenu(kMenu);
    notify(WM_RBUTTONDOWN, 1210, 1000);
    notify(WM_RBUTTONUP, 1210, 1000);
    ASSERT_TRUE(window->tray().menuPending());
    notify(WM_LBUTTONDBLCLK, 1210, 1000);
    ASSERT_TRUE(waitFor([&] { return shownNormal(); }));
    EXPECT_FALSE(window->tray().menuPending());
    window->tray().onMenuTimer();
    notify(WM_CONTEXTMENU, 1210, 1000);
    EXPECT_TRUE(opened.empty());
}

// What the menu's own loop found while it stood (timer procedures take no context).
struct RealMenu {
    bool found = false;
    MenuSeen seen;
} realMenu;

BOOL CALLBACK findMenuWindow(HWND w, LPARAM out) {
    if (winviewtest::className(w) != "#32768" || !::IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
}

// The popup menu of this thread that stands on screen (the menu class, #32768), if any.
HWND standingMenu() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), findMenuWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK lookAtMenuAndCloseIt(HWND w, UINT, UINT_PTR id, DWORD) {
    HWND menuWindow = standingMenu();
    if (!menuWindow) return;  // not up yet: next tick
    ::KillTimer(w, id);
    realMenu.found = true;
    if (auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0))) realMenu.seen = read(menu);
    ::EndMenu();
}

// The system's own popup menu: it stands with the model's items, disabled ones grayed, and closed
// without a choice (a click elsewhere, Escape) it chooses nothing.
TEST_F(TrayMenu, TheSystemsMenuStandsWithTheItemsAndClosesWithoutAChoice) {
    buildInTray(/*shellTakesVersion4=*/true, /*realMenu=*/true);
    realMenu = {};
    ::SetTimer(hwnd(), 0x61, 50, lookAtMenuAndCloseIt);
    notify(WM_CONTEXTMENU, 200, 200);  // returns once the menu has closed
    ::KillTimer(hwnd(), 0x61);
    ASSERT_TRUE(realMenu.found);
    EXPECT_EQ(realMenu.seen.ids, (std::vector<int>{kTrayMenuSecondDestination, kTrayMenuChooseSecond, kTrayMenuTurnOffSecond, 0,
                                                   kTrayMenuSetReport}));
    EXPECT_EQ(realMenu.seen.texts[1], L"두 번째 백업 위치 지정...");
    EXPECT_EQ(realMenu.seen.grayed, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(realMenu.seen.lines, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(window->tray().menuOpen());
    EXPECT_TRUE(waitFor([] { return standingMenu() == nullptr; }));
    EXPECT_TRUE(hiddenToTray());
}

} // namespace
