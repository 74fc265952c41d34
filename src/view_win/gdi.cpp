/*
 * Supplies the Win32 calls behind the handle owners: the close functions that Unique takes as
 * template arguments, and the device context classes' pairing of acquire with release.
 */
#include "view_win/gdi.h"

#include <windows.h>

namespace view_win::gdi {

namespace close {
void destroyIcon(Hicon icon) noexcept { ::DestroyIcon(icon); }
void deleteObject(void* object) noexcept { ::DeleteObject(object); }
void deleteDc(Hdc dc) noexcept { ::DeleteDC(dc); }
void destroyWindow(Hwnd window) noexcept { ::DestroyWindow(window); }
void destroyMenu(Hmenu menu) noexcept { ::DestroyMenu(menu); }
} // namespace close

WindowDc::WindowDc(Hwnd window) noexcept : window_(window), dc_(::GetDC(window)) {}

WindowDc::~WindowDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
}

WindowDc& WindowDc::operator=(WindowDc&& other) noexcept {
    if (this != &other) {
        // The old context goes back to the window it came from, so this must precede the
        // overwriting of window_.
        if (dc_) ::ReleaseDC(window_, dc_);
        window_ = other.window_;
        dc_ = std::exchange(other.dc_, nullptr);
    }
    return *this;
}

PaintDc::PaintDc(Hwnd window) : window_(window), paint_(std::make_unique<PAINTSTRUCT>()) { ::BeginPaint(window_, paint_.get()); }

// EndPaint needs the same window and PAINTSTRUCT that BeginPaint filled, which is why both are
// kept as members.
PaintDc::~PaintDc() { ::EndPaint(window_, paint_.get()); }

Hdc PaintDc::get() const noexcept { return paint_->hdc; }

const RECT& PaintDc::dirty() const noexcept { return paint_->rcPaint; }

void* Selection::select(Hdc dc, void* object) noexcept { return ::SelectObject(dc, object); }

} // namespace view_win::gdi
