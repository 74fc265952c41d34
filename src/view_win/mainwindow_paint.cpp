// What the main window paints itself: the title strip with "_" and "X", the labels, and the busy
// ring over them, drawn off screen first.
#include <windows.h>

#include <initializer_list>
#include <string>

#include "platform/win_handles.h"
#include "view_win/busyring.h"
#include "view_win/mainwindow_impl.h"

namespace view_win {

using platform::win::widen;

namespace {

constexpr int kPanelHeight = 36;

RECT rectOf(const controls::Geometry& g) { return RECT{g.left, g.top, g.left + g.width, g.top + g.height}; }

// Labels have a fixed size: each caption is centred both ways in it.
void drawLabels(HDC dc, const Scale& scale, std::initializer_list<const controls::Label*> labels) {
    for (const controls::Label* l : labels) {
        if (!l->visible()) continue;
        RECT r = rectOf(scale.of(l->geometry));
        const std::wstring text = widen(l->caption);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

} // namespace

void MainWindow::Impl::onPaint() {
    const gdi::PaintDc screen(hwnd);
    // Drawn off screen first, so the turning ring does not flicker over the hints.
    const gdi::MemoryDc mem(::CreateCompatibleDC(screen.get()));
    const gdi::Bitmap bitmap(
        ::CreateCompatibleBitmap(screen.get(), scale.px(controls::Window::kClientWidth), scale.px(controls::Window::kClientHeight)));
    const gdi::Selection drawingInto(mem.get(), bitmap);
    paint(mem.get());
    const RECT& dirty = screen.dirty();
    ::BitBlt(screen.get(), dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, mem.get(), dirty.left, dirty.top,
             SRCCOPY);
}

void MainWindow::Impl::paint(Hdc dc) {
    RECT client{0, 0, scale.px(controls::Window::kClientWidth), scale.px(controls::Window::kClientHeight)};
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SetBkMode(dc, TRANSPARENT);

    // The title strip: its fill, a raised one-pixel bevel, the caption as it stands (the
    // leading spaces are part of it), and "_" and "X".
    RECT strip{0, 0, client.right, scale.px(kPanelHeight)};
    {
        const gdi::Brush fill(::CreateSolidBrush(colorref(controls::palette::kTitleStrip)));
        ::FillRect(dc, &strip, fill.get());
        const gdi::Pen light(::CreatePen(PS_SOLID, 1, colorref(controls::palette::kTitleStripLight)));
        const gdi::Pen dark(::CreatePen(PS_SOLID, 1, colorref(controls::palette::kTitleStripDark)));
        {
            const gdi::Selection pen(dc, light);
            ::MoveToEx(dc, 0, strip.bottom - 1, nullptr);
            ::LineTo(dc, 0, 0);
            ::LineTo(dc, strip.right, 0);
        }
        {
            const gdi::Selection pen(dc, dark);
            ::MoveToEx(dc, strip.right - 1, 1, nullptr);
            ::LineTo(dc, strip.right - 1, strip.bottom - 1);
            ::LineTo(dc, 0, strip.bottom - 1);
        }
    }
    ::SetTextColor(dc, colorref(controls::palette::kWhite));
    {
        const gdi::Selection text(dc, titleFont);
        RECT caption{1, 1, strip.right - 1, strip.bottom - 1};
        const std::wstring title = widen(texts::kTitleStrip);
        ::DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    {
        const gdi::Selection text(dc, labelFont);
        drawLabels(dc, scale, {&c.hideLabel, &c.closeLabel});
    }

    // The labels.
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    {
        const gdi::Selection text(dc, font);
        drawLabels(dc, scale, {&c.databaseLabel, &c.scheduleLabel, &c.driveLabel, &c.driveHint, &c.cloudHint});
    }

    // Drawn over the middle of the two hints.
    if (c.busyRing.visible()) paintBusyRing(dc, c.busyRing, scale);
}

void MainWindow::Impl::invalidate(const controls::Geometry& area) {
    const RECT r = rectOf(scale.of(area));
    ::InvalidateRect(hwnd, &r, FALSE);
}

} // namespace view_win
