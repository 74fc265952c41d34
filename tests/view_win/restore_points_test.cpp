// The restore window on Win32: its models reach its controls (the list's lines and selection, the
// texts, the buttons' state, the progress as a bar or a marquee), the user's input reaches the
// models (a row clicked, a button pressed, the frame's close, Escape), and it stands on screen
// exactly while its model is shown, laid out at its DPI. The tray icon's menu opens it over the App.
#include <commctrl.h>

#include <string>
#include <vector>

#include "core/choices.h"
#include "platform/win_handles.h"
#include "view_win/restorepoints.h"
#include "winfixture.h"

namespace {

using winviewtest::pump;
using winviewtest::waitFor;

// A plain window of another kind, shown, destroyed with the scope.
struct OtherWindow {
    HWND w;
    ~OtherWindow() { ::DestroyWindow(w); }
};
OtherWindow makeOther() {
    return {::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr)};
}

std::wstring textOf(HWND w) {
    wchar_t text[512] = {};
    ::GetWindowTextW(w, text, 512);
    return text;
}

std::vector<std::wstring> rowsOf(HWND list) {
    std::vector<std::wstring> rows;
    const auto n = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t row[256] = {};
        ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
        rows.emplace_back(row);
    }
    return rows;
}

// The window alone over its models, each handler counting its runs.
class RestorePointsView : public ::testing::Test {
protected:
    void SetUp() override {
        m.pointsList.onChosen = [this] { ++chosen; };
        m.restoreButton.onClick = [this] { clicks.push_back("restore"); };
        m.swapButton.onClick = [this] { clicks.push_back("swap"); };
        m.cancelButton.onClick = [this] { clicks.push_back("cancel"); };
        m.closeButton.onClick = [this] { clicks.push_back("close"); };
        m.window.onCloseRequest = [this] { ++closeRequests; };
        window = std::make_unique<view_win::RestorePointsWindow>(m, 144);
    }
    void TearDown() override { window.reset(); }

    HWND hwnd() const { return static_cast<HWND>(window->handle()); }
    HWND child(const controls::Control& model) const {
        view_win::NativeControl* c = window->control(model.name);
        return c ? static_cast<HWND>(c->handle()) : nullptr;
    }
    void showIt() {
        m.window.setVisible(true);
        ASSERT_TRUE(waitFor([&] { return ::IsWindowVisible(hwnd()) != FALSE; }));
    }

    view_win::GdiplusScope gdiplus;
    RestorePointsControls m;
    std::unique_ptr<view_win::RestorePointsWindow> window;
    int chosen = 0;
    int closeRequests = 0;
    std::vector<std::string> clicks;
};

TEST_F(RestorePointsView, StandsExactlyWhileItsModelIsShownWithItsOwnTaskbarButtonAndTheLayoutAtItsDpi) {
    pump(50);
    EXPECT_FALSE(::IsWindowVisible(hwnd())) << "hidden until the menu opens it";
    EXPECT_EQ(::GetWindow(hwnd(), GW_OWNER), nullptr);
    EXPECT_NE(::GetWindowLongW(hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_NE(::GetWindowLongW(hwnd(), GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_EQ(textOf(hwnd()), L"보관본에서 복원");
    EXPECT_NE(::SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0), 0);

    showIt();
    EXPECT_EQ(::GetForegroundWindow(), hwnd());
    EXPECT_EQ(::GetFocus(), child(m.pointsList)) << "the keys go to the list first";
    // 480 x 372 at 96 dpi, at 144 dpi one and a half times that; the controls scaled by their edges.
    EXPECT_EQ(window->dpi(), 144);
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    EXPECT_EQ(client.right, 720);
    EXPECT_EQ(client.bottom, 558);
    const RECT list = winviewtest::placeOf(child(m.pointsList));
    EXPECT_EQ(list.left, 18);
    EXPECT_EQ(list.top, 51);
    EXPECT_EQ(list.right, 702);
    EXPECT_EQ(list.bottom, 345);
    const RECT close = winviewtest::placeOf(child(m.closeButton));
    EXPECT_EQ(close.left, 567);
    EXPECT_EQ(close.bottom, 542);

    // A move to a monitor of 96 dpi: laid out again there.
    RECT suggested{100, 100, 700, 600};
    ::SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    ::GetClientRect(hwnd(), &client);
    EXPECT_EQ(client.right, 480);
    EXPECT_EQ(client.bottom, 372);
    EXPECT_EQ(winviewtest::placeOf(child(m.closeButton)).left, 378);

    m.window.setVisible(false);
    ASSERT_TRUE(waitFor([&] { return !::IsWindowVisible(hwnd()); }));
    EXPECT_TRUE(::IsWindow(hwnd()));
    // Minimized on the taskbar by the user, and opened again: back in front.
    showIt();
    ::ShowWindow(hwnd(), SW_MINIMIZE);
    ASSERT_TRUE(waitFor([&] { return m.window.windowState() == controls::WindowState::Minimized; }));
    m.window.setWindowState(controls::WindowState::Normal);
    ASSERT_TRUE(waitFor([&] { return !::IsIconic(hwnd()); }));
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(chosen, 0);
}

TEST_F(RestorePointsView, TheModelsReachTheControlsAndNoHandlerRunsForThem) {
    showIt();
    m.pointsList.setItems({"2612171330  10.2 MB  C:\\VORUN_BACKUP", "2612161330  9.8 MB  C:\\VORUN_BACKUP", "2612151330  9.7 MB  D:\\copies"},
                          {"a", "b", "c"});
    m.pointsList.setSelected(1);
    m.whereText.setText("보관본 위치: C:\\VORUN_BACKUP");
    m.stageText.setText("압축을 푸는 중: 2612161330 vorundb.zip");
    m.restoreButton.setEnabled(false);
    m.swapButton.setEnabled(true);
    m.cancelButton.setVisible(false);
    pump(20);
    const HWND list = child(m.pointsList);
    EXPECT_EQ(rowsOf(list), (std::vector<std::wstring>{L"2612171330  10.2 MB  C:\\VORUN_BACKUP", L"2612161330  9.8 MB  C:\\VORUN_BACKUP",
                                                       L"2612151330  9.7 MB  D:\\copies"}));
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(platform::win::narrow(textOf(child(m.heading))), m.heading.caption);
    EXPECT_EQ(textOf(child(m.whereText)), L"보관본 위치: C:\\VORUN_BACKUP");
    EXPECT_EQ(textOf(child(m.stageText)), L"압축을 푸는 중: 2612161330 vorundb.zip");
    EXPECT_FALSE(::IsWindowEnabled(child(m.restoreButton)));
    EXPECT_TRUE(::IsWindowEnabled(child(m.swapButton)));
    EXPECT_FALSE(::IsWindowVisible(child(m.cancelButton)));
    EXPECT_TRUE(::IsWindowVisible(child(m.closeButton)));

    // Read again with a line gone: the selection stays on its key; none when its key is gone.
    m.pointsList.setItems({"2612161330  9.8 MB  C:\\VORUN_BACKUP", "2612151330  9.7 MB  D:\\copies"}, {"b", "c"});
    EXPECT_EQ(rowsOf(list).size(), 2u);
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    m.pointsList.setItems({"읽는 중..."}, {});
    EXPECT_EQ(rowsOf(list), (std::vector<std::wstring>{L"읽는 중..."}));
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    pump(20);
    EXPECT_EQ(chosen, 0) << "lines and a selection set from code are not the user's choice";
    EXPECT_TRUE(clicks.empty());
}

TEST_F(RestorePointsView, ProgressIsABarOfItsPartDoneOrAMarqueeWhileTheEndCannotBeTold) {
    showIt();
    const HWND bar = child(m.progress);
    struct Case {
        std::uint64_t done, total;
        bool visible;
        bool marquee;
        int position;  // when no marquee
    };
    // In this order, each from the state the one before left.
    const Case cases[] = {
        {0, 0, true, true, 0},
        {250, 1000, true, false, 250},
        {3, 4, true, false, 750},
        {5'000'000'000'000, 10'000'000'000'000, true, false, 500},  // sizes past 32 bits
        {0, 0, true, true, 0},
        {0, 0, false, false, 0},  // hidden: no marquee turning unseen
        {0, 0, true, true, 0},
        {4, 4, true, false, 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.done) + "/" + std::to_string(k.total) + (k.visible ? " shown" : " hidden"));
        m.progress.setVisible(k.visible);
        m.progress.setProgress(k.done, k.total);
        EXPECT_EQ((::GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) != 0, k.marquee);
        EXPECT_EQ(::IsWindowVisible(bar) != FALSE, k.visible);
        if (!k.marquee && k.total != 0) {
            EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), k.position);
            EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);  // its low end
            EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), view_win::kProgressRange);
        }
    }
}

TEST_F(RestorePointsView, TheUsersRowButtonsCloseAndEscapeReachTheModels) {
    showIt();
    m.pointsList.setItems({"one", "two", "three"}, {"1", "2", "3"});
    const HWND list = child(m.pointsList);
    // A click on the second row, as the mouse makes it: the list tells LBN_SELCHANGE itself.
    RECT row{};
    ::SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(list, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(m.pointsList.selected(), 1);
    EXPECT_EQ(chosen, 1);

    // Each button's press reaches its own model.
    const std::pair<controls::Button*, std::string> buttons[] = {
        {&m.restoreButton, "restore"}, {&m.swapButton, "swap"}, {&m.cancelButton, "cancel"}, {&m.closeButton, "close"}};
    for (const auto& [button, name] : buttons) {
        clicks.clear();
        ::SendMessageW(child(*button), BM_CLICK, 0, 0);
        EXPECT_EQ(clicks, std::vector<std::string>{name});
    }
    // The frame's close and Escape ask the model; the window is never destroyed by itself.
    ::SendMessageW(hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(closeRequests, 1);
    ::SetFocus(list);
    MSG escape{list, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {}};
    EXPECT_TRUE(window->dialogMessage(escape));
    EXPECT_EQ(closeRequests, 2);
    // Enter on the list presses 복원 while it may be pressed.
    clicks.clear();
    MSG enter{list, WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {}};
    EXPECT_TRUE(window->dialogMessage(enter));
    EXPECT_EQ(clicks, std::vector<std::string>{"restore"});
    EXPECT_TRUE(::IsWindow(hwnd()));
    EXPECT_TRUE(::IsWindowVisible(hwnd())) << "the model says whether it goes";
}

TEST_F(RestorePointsView, AFocusedButtonThatIsDisabledHandsTheFocusOn) {
    showIt();
    ::SetFocus(child(m.restoreButton));
    ASSERT_EQ(::GetFocus(), child(m.restoreButton));
    m.restoreButton.setEnabled(false);  // as after its press, while the work runs
    const HWND now = ::GetFocus();
    EXPECT_NE(now, nullptr);
    EXPECT_TRUE(now && ::IsChild(hwnd(), now) && ::IsWindowEnabled(now));
    EXPECT_EQ(now, child(m.swapButton)) << "the next the Tab key reaches";
}

// Over the App, hidden to the tray: the icon's menu opens it in front with the backup folder's
// points, opened again it comes back in front, its 닫기 hides it.
class RestorePointsViewOfTheApp : public winviewtest::WinWindowTest {
protected:
    void buildInTray() {
        view_win::MainWindow::Options o;
        o.dpi = 96;
        o.notifyIcon = [](unsigned long message, NOTIFYICONDATAW& data) {
            return message == NIM_SETVERSION || ::Shell_NotifyIconW(message, &data) != FALSE;
        };
        o.trackMenu = [](view_win::Hmenu, unsigned, int, int, view_win::Hwnd) { return int{kTrayMenuRestorePoints}; };
        build("", o);
        show();
        click(408, 18);  // "_"
        ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    }
    // The keyboard's menu key on the icon: the menu opens at once, and the user takes the item.
    void chooseFromMenu() { window->tray().onNotification(WM_CONTEXTMENU, MAKEWPARAM(1190, 1008)); }
    HWND restoreWindow() const { return static_cast<HWND>(window->restorePoints().handle()); }
    HWND restoreChild(const controls::Control& model) const {
        return static_cast<HWND>(window->restorePoints().control(model.name)->handle());
    }
};

TEST_F(RestorePointsViewOfTheApp, TheMenuOpensItInFrontAgainAndAgainAndItsCloseHidesIt) {
    buildInTray();
    auto& r = core->controls.restorePoints;
    chooseFromMenu();
    ASSERT_TRUE(waitFor([&] { return ::IsWindowVisible(restoreWindow()) != FALSE; }));
    EXPECT_TRUE(r.window.visible());
    EXPECT_EQ(::GetForegroundWindow(), restoreWindow());
    // The App's lines and texts as they stand (no archive yet: its line that says so).
    ASSERT_FALSE(r.pointsList.items().empty());
    std::vector<std::string> rows;
    for (const auto& row : rowsOf(restoreChild(r.pointsList))) rows.push_back(platform::win::narrow(row));
    EXPECT_EQ(rows, r.pointsList.items());
    EXPECT_FALSE(r.whereText.text().empty());
    EXPECT_EQ(platform::win::narrow(textOf(restoreChild(r.whereText))), r.whereText.text());
    // A box now belongs to the restore window, the main window being in the tray.
    EXPECT_EQ(static_cast<HWND>(window->boxOwner()), restoreWindow());

    // Behind another window, and chosen again from the menu: in front once more (its model
    // shown already, unchanged).
    const OtherWindow other = makeOther();
    ::SetForegroundWindow(other.w);
    ASSERT_TRUE(waitFor([&] { return ::GetForegroundWindow() == other.w; }));
    chooseFromMenu();
    ASSERT_TRUE(waitFor([&] { return ::GetForegroundWindow() == restoreWindow(); }));
    // Minimized by the user, and chosen again: brought back.
    ::ShowWindow(restoreWindow(), SW_MINIMIZE);
    ASSERT_TRUE(waitFor([&] { return r.window.windowState() == controls::WindowState::Minimized; }));
    chooseFromMenu();
    ASSERT_TRUE(waitFor([&] { return !::IsIconic(restoreWindow()) && ::IsWindowVisible(restoreWindow()); }));

    ::SendMessageW(restoreChild(r.closeButton), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !::IsWindowVisible(restoreWindow()); }));
    EXPECT_FALSE(r.window.visible());
    EXPECT_EQ(window->boxOwner(), nullptr);
    EXPECT_TRUE(hiddenToTray()) << "the main window stays in the tray";
}

} // namespace
