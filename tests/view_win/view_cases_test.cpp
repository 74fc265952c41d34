// The Win32 window against what every view must do with the models (support/view_cases.h).
#include <cmath>
#include <map>
#include <numbers>

#include "platform/win_handles.h"
#include "support/view_cases.h"
#include "view_win/busyring.h"
#include "winfixture.h"

namespace {

using winviewtest::WinWindowTest;

// Reads the box's native list, not the model's. CB_GETLBTEXTLEN leaves out the terminating null
// that CB_GETLBTEXT writes, hence one more character in the buffer and the resize afterwards. A
// failed read (negative length) gives an empty item, so later items keep their index.
std::vector<std::string> listItems(HWND box) {
    std::vector<std::string> items;
    const auto n = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        std::wstring text(static_cast<std::size_t>(::SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
        const auto len = ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(len < 0 ? 0 : static_cast<std::size_t>(len));
        items.push_back(platform::win::narrow(text));
    }
    return items;
}

// What the shared cases drive and read: state comes from the native windows, the tray object or
// painted pixels, and input goes in as window messages or tray notifications. It borrows the
// fixture, so it must not outlive the test that made it.
struct WinView {
    WinWindowTest& t;

    // Returns nullopt when no child window goes by the model's name, which is different from a
    // child that exists but is hidden.
    std::optional<viewcases::Drawn> drawn(const controls::Control& m) {
        HWND w = t.child(m.name);
        if (!w) return std::nullopt;
        viewcases::Drawn d;
        const RECT r = winviewtest::placeOf(w);
        d.geometry = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        const std::string cls = winviewtest::className(w);
        // A closed list is as high as its font needs: the design's height where that allows.
        if (cls == "ComboBox") d.heightSlack = 3;
        // The child's own style bit: IsWindowVisible would also ask the parent, and so answer no
        // for every child before the window's first show.
        d.visible = (::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
        d.enabled = ::IsWindowEnabled(w) != FALSE;
        if (cls == "ComboBox") {
            // A list's text is all its items, whichever one is selected.
            d.text = listItems(w);
        } else if (&m == &t.core->controls.activityLog) {
            // The log is compared line by line, so its whole text is fetched and split; the extra
            // character takes the null, which the resize drops.
            std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(w)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(::GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
            d.text = view_win::splitLines(text);
        } else {
            d.text = {view_win::windowText(w)};
        }
        return d;
    }
    // The children in the order the dialog keys walk them (their order in the window's list).
    std::vector<std::string> tabChain() {
        // A tab stop without a child lands under the null key, which the walk below never looks up
        // because it ends at null.
        std::map<HWND, std::string> names;
        for (const controls::Control* c : t.core->controls.tabStops()) names[t.child(c->name)] = c->name;
        std::vector<std::string> chain;
        // Hidden children stay in the chain, unlike with GetNextDlgTabItem; a tab stop that no
        // model names is left out.
        for (HWND w = ::GetWindow(t.hwnd(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
            if ((::GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) && names.count(w)) chain.push_back(names[w]);
        return chain;
    }
    void click(controls::Button& b) { ::SendMessageW(t.child(b.name), BM_CLICK, 0, 0); }
    // Clicks the label's centre in the window's coordinates: a label at 391,1 of 34x34 is clicked
    // at 408,18.
    void clickLabel(controls::Label& l) {
        t.click(l.geometry.left + l.geometry.width / 2, l.geometry.top + l.geometry.height / 2);
    }
    // CB_SETCURSEL alone sends no CBN_SELCHANGE, so without the second message the window would
    // not hear of the choice.
    void select(const std::string& name, int i) {
        HWND box = t.child(name);
        ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        // The control tells its parent, as it does for the user's choices.
        ::SendMessageW(t.hwnd(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(box), CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    }
    void choose(controls::ComboBox& c, int i) { select(c.name, i); }
    void chooseDrive(controls::DriveComboBox& c, int i) { select(c.name, i); }
    void toggle(controls::CheckBox& c) { ::SendMessageW(t.child(c.name), BM_CLICK, 0, 0); }
    void doubleClickTray() { t.window->tray().onNotification(WM_LBUTTONDBLCLK); }
    // Alt+F4 or the taskbar's close.
    void closeBySystem() { ::SendMessageW(t.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }
    std::string trayToolTip() { return platform::win::narrow(t.window->tray().toolTip()); }
    controls::HealthState trayState() { return t.window->tray().shownState(); }
    int balloonsDrawn() { return t.window->tray().balloonsDrawn(); }
    controls::Balloon lastBalloonDrawn() { return t.window->tray().lastBalloonDrawn(); }
    // The ring painted into a bitmap of the window's size, read in the middle of segment i.
    controls::Rgb ringColourAt(int i) {
        const auto& ring = t.core->controls.busyRing;
        const int w = controls::Window::kClientWidth, h = controls::Window::kClientHeight;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = ::CreateCompatibleDC(nullptr);
        HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The former bitmap must go back before the cleanup, as a bitmap still selected into a DC
        // cannot be deleted.
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        // GDI may batch its drawing, so the flush has to come before the pixels are read through
        // the pointer.
        view_win::paintBusyRing(dc, ring);
        ::GdiFlush();
        const auto& g = ring.geometry;
        // Angles run clockwise from the top: segment 0 is at twelve o'clock, hence sine for x and
        // minus cosine for y.
        const double a = i * 2.0 * std::numbers::pi / controls::BusyRing::kSegments;
        const double side = std::min(g.width, g.height);
        // Halfway between the outer radius, 0.42 of the side, and 0.55 of that: for a side of 100,
        // between 42 and 23.1, so 32.55.
        const double r = 0.5 * (side / 2.0 - side * 0.08) * (1 + 0.55);
        const int x = g.left + static_cast<int>(std::lround(g.width / 2.0 + r * std::sin(a)));
        const int y = g.top + static_cast<int>(std::lround(g.height / 2.0 - r * std::cos(a)));
        // At 32 bits a pixel the rows have no padding, so a row is exactly w * 4 bytes.
        const auto* pixel = static_cast<const unsigned char*>(bits) + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
        // The bytes lie blue, green, red. They are copied here because the pixel memory goes with
        // the bitmap.
        const controls::Rgb c{pixel[2], pixel[1], pixel[0]};
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        return c;
    }
    void settle() { winviewtest::pump(20); }
    // What the taskbar's click and Win+M ask of the window.
    void minimizeBySystem() { ::SendMessageW(t.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }
    void restoreBySystem() { ::SendMessageW(t.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0); }
    bool minimized() { return ::IsIconic(t.hwnd()) != FALSE; }
};

// The models handed to the case as painted rather than native: the ring and the labels. The
// pointers lead into c, which must outlive the list.
std::vector<const controls::Control*> painted(const WindowControls& c) {
    std::vector<const controls::Control*> p{&c.busyRing};
    for (const controls::Label* l : c.titleLabels()) p.push_back(l);
    for (const controls::Label* l : c.bodyLabels()) p.push_back(l);
    return p;
}

TEST_F(WinWindowTest, EveryWidgetFollowsItsModel) {
    drives.addDrive('d');
    build();
    WinView v{*this};
    // Checked once before the first show, then again with the window shown and a button disabled.
    viewcases::everyWidgetFollowsItsModel(v, core->controls, painted(core->controls));
    show();
    core->controls.restoreButton.setEnabled(false);
    viewcases::everyWidgetFollowsItsModel(v, core->controls, painted(core->controls));
}

TEST_F(WinWindowTest, TabOrderIsTheModels) {
    build();
    WinView v{*this};
    viewcases::tabOrderIsTheModels(v, core->controls);
}

TEST_F(WinWindowTest, UserInputReachesTheModels) {
    drives.addDrive('d');
    build();
    show();
    WinView v{*this};
    viewcases::userInputReachesTheModels(v, core->controls);
}

TEST_F(WinWindowTest, TrayShowsTheModel) {
    build();
    WinView v{*this};
    viewcases::trayShowsTheModel(v, core->controls);
}

TEST_F(WinWindowTest, RingPaintsEachSegmentInItsPhasesColour) {
    build();
    WinView v{*this};
    // The ring passed here is the one ringColourAt paints, afresh at each call, so a change the
    // case makes to it shows in the next reading.
    viewcases::ringPaintsEachSegmentInItsPhasesColour(v, core->controls.busyRing);
}

TEST_F(WinWindowTest, UserMinimizeAndRestoreLast) {
    build();
    show();
    WinView v{*this};
    viewcases::userMinimizeAndRestoreLast(v, core->controls);
}

} // namespace
