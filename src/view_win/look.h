#pragma once
// The window's look on Windows: its font and icons, made in code so no art file is needed, in the
// colours of controls/palette.h.
#include <cstdint>
#include <string>

#include "controls/controls.h"
#include "controls/palette.h"
#include "view_win/gdi.h"

namespace view_win {

// The window's dots per inch against the 96 its layout was made for: places, sizes and fonts are
// the layout's, scaled by dpi/96. Edges are scaled, not sizes, so neighbours stay neighbours.
struct Scale {
    int dpi = 96;
    int px(int v) const { return (v * dpi + (v < 0 ? -48 : 48)) / 96; }
    controls::Geometry of(const controls::Geometry& g) const {
        return {px(g.left), px(g.top), px(g.left + g.width) - px(g.left), px(g.top + g.height) - px(g.top)};
    }
};

// The dots per inch of the monitor the window is on (GetDpiForWindow where Windows has it, else
// the system's).
int windowDpi(Hwnd window);

// A colour as a COLORREF value (0x00BBGGRR).
constexpr unsigned long colorref(controls::Rgb c) {
    return static_cast<unsigned long>(c.r) | (static_cast<unsigned long>(c.g) << 8) | (static_cast<unsigned long>(c.b) << 16);
}

// The family of the interface font: 나눔고딕 when installed, else the system's Korean interface
// font 맑은 고딕, else the first installed family that has Korean, else the system's message
// font. Chosen once.
const std::wstring& uiFamily();

// A font of the interface family, `pixels` high (the em height, as Qt's pixel size), regular or
// bold.
gdi::Font makeUiFont(int pixels, bool bold = false);

// The program's icon, drawn at `size` pixels: a blue tile with a white database cylinder and a
// small clock; none when GDI+ cannot make it. Needs GDI+ started (GdiplusScope).
gdi::Icon makeProgramIcon(int size);
// The tray's icon for a health state: the same tile, its badge telling the state (a green tick:
// good; a red cross: failed; an amber clock: stale; the plain white clock: nothing known yet),
// drawn larger so it reads at a tray's small size. Drawn at the size the notification area shows
// it (the system's small-icon size, which follows the scaling the user logged on with), so the
// shell never resamples it.
gdi::Icon makeTrayIcon(controls::HealthState state);
int trayIconSize();

// GDI+ for the life of the scope: the icons and the busy ring are drawn with it (smooth edges).
class GdiplusScope {
public:
    GdiplusScope();
    ~GdiplusScope();
    GdiplusScope(const GdiplusScope&) = delete;
    GdiplusScope& operator=(const GdiplusScope&) = delete;

private:
    std::uintptr_t token_ = 0;
};

} // namespace view_win
