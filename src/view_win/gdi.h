#pragma once
// The view's GDI and USER handles in owners, so every one is given back once on every way out,
// an exception's included: icons, GDI objects, memory and window device contexts, a paint's
// device context, the window itself, a popup menu, and an object selected into a device context
// for a scope.
// windows.h stays out: the close functions are defined in gdi.cpp.
#include <concepts>
#include <memory>
#include <utility>

#include "view_win/handles.h"

struct tagPAINTSTRUCT;
struct tagRECT;

namespace view_win::gdi {

// Owns one handle of type T and closes it with Close, which never throws; move-only (as wil's
// unique_any). Null is none.
template <class T, auto Close>
class Unique {
    static_assert(noexcept(Close(T{})), "a close function that may throw would leak on the way out");

public:
    Unique() noexcept = default;
    explicit Unique(T h) noexcept : h_(h) {}
    ~Unique() { reset(); }
    Unique(Unique&& other) noexcept : h_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;

    T get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != nullptr; }
    T release() noexcept { return std::exchange(h_, nullptr); }
    void reset(T h = nullptr) noexcept {
        if (T old = std::exchange(h_, h)) Close(old);
    }

private:
    T h_ = nullptr;
};

namespace close {
void destroyIcon(Hicon icon) noexcept;
// Any GDI object (an HGDIOBJ, which windows.h makes a void*).
void deleteObject(void* object) noexcept;
void deleteDc(Hdc dc) noexcept;
void destroyWindow(Hwnd window) noexcept;
void destroyMenu(Hmenu menu) noexcept;
} // namespace close

using Icon = Unique<Hicon, close::destroyIcon>;
using Font = Unique<Hfont, close::deleteObject>;
using Brush = Unique<Hbrush, close::deleteObject>;
using Pen = Unique<Hpen, close::deleteObject>;
using Bitmap = Unique<Hbitmap, close::deleteObject>;
// A device context of our own making (CreateCompatibleDC).
using MemoryDc = Unique<Hdc, close::deleteDc>;
// A window of our own making (its children go with it).
using Window = Unique<Hwnd, close::destroyWindow>;
// A menu of our own making that no window holds (a popup menu).
using Menu = Unique<Hmenu, close::destroyMenu>;

// A window's device context (GetDC), released to that window (ReleaseDC); a null window is the
// screen. Move-only.
class WindowDc {
public:
    explicit WindowDc(Hwnd window) noexcept;
    ~WindowDc();
    WindowDc(WindowDc&& other) noexcept : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDc& operator=(WindowDc&& other) noexcept;
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    Hdc get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    Hwnd window_;
    Hdc dc_;
};

// One WM_PAINT's drawing: BeginPaint in the constructor, EndPaint on every way out. It stays in
// the scope of the message it answers: neither copied nor moved.
class PaintDc {
public:
    explicit PaintDc(Hwnd window);
    ~PaintDc();
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;

    Hdc get() const noexcept;
    // What needs drawing: the bounding box of the update region, in client coordinates.
    const tagRECT& dirty() const noexcept;

private:
    Hwnd window_;
    std::unique_ptr<tagPAINTSTRUCT> paint_;  // its layout is windows.h's
};

template <class H>
concept GdiObject = std::same_as<H, Hfont> || std::same_as<H, Hbrush> || std::same_as<H, Hpen> || std::same_as<H, Hbitmap>;

// An object selected into a device context for the scope; the one it replaced is selected again
// on every way out, so the object can be deleted afterwards and the context goes back as it came.
// Declared after the owner of the object it selects, so it ends first.
class Selection {
public:
    template <GdiObject H>
    Selection(Hdc dc, H object) noexcept : dc_(dc), old_(select(dc, object)) {}
    template <GdiObject H, auto Close>
    Selection(Hdc dc, const Unique<H, Close>& object) noexcept : Selection(dc, object.get()) {}
    ~Selection() {
        if (old_) select(dc_, old_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    // SelectObject: the object that was selected, or null when nothing was.
    static void* select(Hdc dc, void* object) noexcept;

    Hdc dc_;
    void* old_;  // an HGDIOBJ
};

} // namespace view_win::gdi
