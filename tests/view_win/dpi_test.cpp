// The window at more dots per inch than its layout's 96: every place, size and font scaled by
// dpi/96 (at 144 dpi the window is 690x674), the title strip's labels answer at their scaled
// places, and a move to a monitor of another DPI (WM_DPICHANGED) lays it out anew.
#include "winfixture.h"

namespace {

using winviewtest::WinWindowTest;
using winviewtest::placeOf;
using winviewtest::waitFor;

class WinDpiTest : public WinWindowTest {
protected:
    void buildAt(int dpi) {
        view_win::MainWindow::Options o;
        o.dpi = dpi;
        build("", o);
    }
    SIZE clientSize() const {
        RECT r{};
        ::GetClientRect(hwnd(), &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    LONG fontHeight(HWND w) const {
        LOGFONTW f{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(w, WM_GETFONT, 0, 0)), sizeof f, &f);
        return f.lfHeight;
    }
    // Every control at its model's place scaled (a closed list as high as its font allows).
    void expectControlsAt(const view_win::Scale& scale) {
        for (const controls::Control* m : core->controls.tabStops()) {
            HWND w = child(m->name);
            ASSERT_NE(w, nullptr) << m->name;
            const RECT r = placeOf(w);
            const controls::Geometry g = scale.of(m->geometry);
            EXPECT_EQ(r.left, g.left) << m->name;
            EXPECT_EQ(r.top, g.top) << m->name;
            EXPECT_EQ(r.right - r.left, g.width) << m->name;
            if (winviewtest::className(w) == "ComboBox")
                EXPECT_NEAR(r.bottom - r.top, g.height, 3) << m->name;
            else
                EXPECT_EQ(r.bottom - r.top, g.height) << m->name;
            EXPECT_EQ(fontHeight(w), -scale.px(13)) << m->name;
        }
    }
};

TEST_F(WinDpiTest, At144DpiEveryPlaceSizeAndFontIsOneAndAHalfTimesTheLayouts) {
    buildAt(144);
    EXPECT_EQ(window->dpi(), 144);
    const SIZE s = clientSize();
    EXPECT_EQ(s.cx, 690);
    EXPECT_EQ(s.cy, 674);
    expectControlsAt(view_win::Scale{144});
    show();
    EXPECT_EQ(clientSize().cx, 690);
    // "_" (391,1 34x34 in the layout) answers at its scaled place, and not at its old one.
    click(408, 18);
    winviewtest::pump(50);
    EXPECT_TRUE(::IsWindowVisible(hwnd()));
    click(612, 27);
    EXPECT_TRUE(waitFor([&] { return hiddenToTray(); }));
}

TEST_F(WinDpiTest, At96DpiTheLayoutIsExactlyTheDesigns) {
    buildAt(96);
    const SIZE s = clientSize();
    EXPECT_EQ(s.cx, controls::Window::kClientWidth);
    EXPECT_EQ(s.cy, controls::Window::kClientHeight);
    expectControlsAt(view_win::Scale{96});
}

TEST_F(WinDpiTest, AMoveToAMonitorOfAnotherDpiLaysTheWindowOutAnew) {
    buildAt(96);
    show();
    RECT suggested{40, 30, 40 + 920, 30 + 898};
    ::SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window->dpi(), 192);
    const SIZE s = clientSize();
    EXPECT_EQ(s.cx, 920);
    EXPECT_EQ(s.cy, 898);
    RECT at{};
    ::GetWindowRect(hwnd(), &at);
    EXPECT_EQ(at.left, 40);
    EXPECT_EQ(at.top, 30);
    expectControlsAt(view_win::Scale{192});
    // Back to 96: the design's layout again.
    suggested = {40, 30, 40 + 460, 30 + 449};
    ::SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    expectControlsAt(view_win::Scale{96});
}

} // namespace
