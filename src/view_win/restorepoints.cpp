#include "view_win/restorepoints.h"

#include <windows.h>

#include <vector>

#include "platform/win_handles.h"
#include "view_win/controlviews.h"
#include "view_win/gdi.h"
#include "view_win/look.h"
#include "view_win/window_procedure.h"

namespace view_win {

namespace {

constexpr wchar_t kWindowClass[] = L"vorun_backup.RestorePoints";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Its own button on the taskbar, though nothing owns it; Tab walks into its controls.
constexpr DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
constexpr UINT kFollowWindow = WM_APP + 1;  // draw the window model's state, once the handler is done
constexpr int kFirstControlId = 100;        // clear of IDOK and IDCANCEL, which Enter and Escape send

// The window's outer size for the client area of the layout at `dpi`: the frame and the caption of
// that DPI (AdjustWindowRectExForDpi where Windows has it, found at run time as the program runs
// on older ones too).
SIZE outerSize(int dpi) {
    const Scale scale{dpi};
    RECT r{0, 0, scale.px(RestorePointsControls::kClientWidth), scale.px(RestorePointsControls::kClientHeight)};
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjustForDpi || !adjustForDpi(&r, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi))) ::AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Sizes the window so its client area is the layout's at `dpi`, at (x, y) or where it stands. The
// frame's size for the DPI first; then, should the frame drawn differ (a system that draws frames
// at its own DPI whatever the window's), the difference made up once.
void fitClient(HWND w, int dpi, const POINT* at = nullptr) {
    const Scale scale{dpi};
    const int wantW = scale.px(RestorePointsControls::kClientWidth), wantH = scale.px(RestorePointsControls::kClientHeight);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (at ? 0 : SWP_NOMOVE);
    SIZE size = outerSize(dpi);
    ::SetWindowPos(w, nullptr, at ? at->x : 0, at ? at->y : 0, size.cx, size.cy, flags);
    RECT client{};
    ::GetClientRect(w, &client);
    if (client.right != wantW || client.bottom != wantH) {
        size.cx += wantW - client.right;
        size.cy += wantH - client.bottom;
        ::SetWindowPos(w, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

} // namespace

struct RestorePointsWindow::Impl {
    RestorePointsControls& c;
    Scale scale;
    // Before the window, so they outlive it and its controls, which take the fonts and show the
    // icons until they are destroyed. Made for the window's DPI by rescale().
    gdi::Font font;
    gdi::Font headingFont;
    gdi::Icon bigIcon;
    gdi::Icon smallIcon;
    HWND hwnd = nullptr;  // known from WM_NCCREATE on; `window` owns it once made
    gdi::Window window;
    std::vector<ControlPtr> controls;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool followPending = false;
    bool shownOnce = false;
    HWND lastFocus = nullptr;

    explicit Impl(RestorePointsControls& controls_) : c(controls_) {}
    ~Impl() {
        alive.reset();
        window.reset();
    }

    void create(int dpi);
    void build();
    void rescale(int dpi);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void followWindow();
    void applyWindow();
    HWND handleOf(const controls::Control& model) const {
        for (const auto& control : controls)
            if (&control->model() == &model) return control->handle();
        return nullptr;
    }
    // A button that has the keyboard's focus and is about to be disabled or hidden hands the focus
    // on to the next control the Tab key reaches, so the keys still go somewhere.
    void handFocusOn(const controls::Control& model) {
        HWND w = handleOf(model);
        if (!w || ::GetFocus() != w || (model.enabled() && model.visible())) return;
        HWND next = ::GetNextDlgTabItem(hwnd, w, FALSE);
        if (!next || next == w) next = handleOf(c.pointsList);
        ::SetFocus(next);
    }
};

void RestorePointsWindow::Impl::create(int dpi) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = insideProcedure<Impl>;
    cls.hInstance = instance;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The system's brush, never deleted. Under WS_CLIPCHILDREN only the gaps between the controls
    // are filled: nothing flickers.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    cls.lpszClassName = kWindowClass;
    // No class icons: each window sets its own, made for its DPI (rescale), which the taskbar
    // and Alt+Tab take.
    ::RegisterClassExW(&cls);  // fails harmlessly for a second window of the process (tests)

    const SIZE size = outerSize(96);
    window.reset(::CreateWindowExW(kExStyle, kWindowClass, platform::win::widen(c.window.caption).c_str(), kStyle, CW_USEDEFAULT,
                                   CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, this));
    hwnd = window.get();
    if (!hwnd) platform::win::throwLastError("CreateWindowExW");
    build();
    // Made at 96 dpi; laid out for the monitor it stands on (the program is per-monitor aware).
    rescale(dpi > 0 ? dpi : windowDpi(hwnd));
}

void RestorePointsWindow::Impl::build() {
    const Hfont f = font.get();
    // A button that is about to lose the focus hands it on before its control is disabled: this
    // observer comes before the control's own.
    for (controls::Button* b : {&c.restoreButton, &c.swapButton, &c.cancelButton, &c.closeButton})
        b->observe([weak = std::weak_ptr<bool>(alive), this, b] {
            if (weak.lock()) handFocusOn(*b);  // the models outlive the window
        });
    // Made in the order of all(): the dialog keys walk the children in the order they were made,
    // and the tab stops come in theirs.
    int id = kFirstControlId;
    controls.push_back(labelView(c.heading, hwnd, id++, f));
    controls.push_back(listView(c.pointsList, hwnd, id++, f));
    controls.push_back(textView(c.whereText, hwnd, id++, f, TextWrap::Path));
    controls.push_back(textView(c.stageText, hwnd, id++, f, TextWrap::Words));
    controls.push_back(progressView(c.progress, hwnd, id++));
    for (controls::Button* b : {&c.restoreButton, &c.swapButton, &c.cancelButton, &c.closeButton})
        controls.push_back(buttonView(*b, hwnd, id++, f));
    lastFocus = handleOf(c.pointsList);

    c.window.observe([weak = std::weak_ptr<bool>(alive), this] {
        if (weak.lock()) followWindow();
    });
    followWindow();
}

void RestorePointsWindow::Impl::rescale(int dpi) {
    scale.dpi = dpi;
    gdi::Font newFont = makeUiFont(scale.px(13)), newHeading = makeUiFont(scale.px(13), true);
    // The controls let go of the old fonts before they go.
    for (auto& control : controls)
        placeControl(*control, scale, &control->model() == &c.heading ? newHeading.get() : newFont.get());
    font = std::move(newFont);
    headingFont = std::move(newHeading);
    // The taskbar's and Alt+Tab's pictures, sharp at this DPI.
    gdi::Icon big = makeProgramIcon(scale.px(32)), small = makeProgramIcon(scale.px(16));
    if (big) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    if (small) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    bigIcon = std::move(big);
    smallIcon = std::move(small);
    fitClient(hwnd, dpi);
}

void RestorePointsWindow::Impl::followWindow() {
    // The handler sets the window's state and then shows it, and fills its controls: the state it
    // ends in is drawn once, when the loop next runs.
    if (followPending) return;
    followPending = ::PostMessageW(hwnd, kFollowWindow, 0, 0) != FALSE;
    if (!followPending) applyWindow();
}

void RestorePointsWindow::Impl::applyWindow() {
    followPending = false;
    if (!c.window.visible()) {
        if (::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
        return;
    }
    if (!shownOnce) {
        // The first time in the middle of the primary screen's work area; after that where the
        // user left it.
        shownOnce = true;
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        ::SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (c.window.windowState() == controls::WindowState::Minimized) {
        if (!::IsIconic(hwnd) || !::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
        return;
    }
    const bool wasShown = ::IsWindowVisible(hwnd) && !::IsIconic(hwnd);
    ::ShowWindow(hwnd, ::IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    if (!wasShown) ::SetForegroundWindow(hwnd);
}

LRESULT RestorePointsWindow::Impl::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI, or its scale changed: the layout for the new one, at
        // the place Windows suggests.
        rescale(HIWORD(wp));
        if (const auto* suggested = reinterpret_cast<const RECT*>(lp)) {
            const POINT at{suggested->left, suggested->top};
            fitClient(hwnd, scale.dpi, &at);
        }
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        for (auto& control : controls)
            if (control->id() == id && reinterpret_cast<HWND>(lp) == control->handle()) {
                control->onCommand(HIWORD(wp));
                return 0;
            }
        // Escape: as the frame's close. Enter away from the buttons: 복원, when it may be pressed.
        if (id == IDCANCEL) c.window.requestClose();
        if (id == IDOK && c.restoreButton.visible() && c.restoreButton.enabled()) c.restoreButton.click();
        return 0;
    }
    case WM_ACTIVATE:
        // Keyboard focus comes back to the control that had it, as in a dialog.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = ::GetFocus();
            if (f && ::IsChild(hwnd, f)) lastFocus = f;
        } else if (lastFocus && ::IsWindow(lastFocus) && ::IsWindowEnabled(lastFocus)) {
            ::SetFocus(lastFocus);
        } else if (HWND first = ::GetNextDlgTabItem(hwnd, nullptr, FALSE)) {
            ::SetFocus(first);
        }
        return 0;
    case WM_SIZE:
        // The user minimized it from its frame or the taskbar, or brought it back: the model
        // follows, so that opening it from the tray's menu brings it back.
        if (c.window.visible()) {
            if (wp == SIZE_MINIMIZED) c.window.setWindowState(controls::WindowState::Minimized);
            if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) c.window.setWindowState(controls::WindowState::Normal);
        }
        break;
    case WM_CLOSE:
        // The frame's X, Alt+F4, the taskbar's close: the model decides (the window is hidden,
        // never destroyed, and work under way goes on).
        c.window.requestClose();
        return 0;
    case kFollowWindow:
        applyWindow();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

RestorePointsWindow::RestorePointsWindow(RestorePointsControls& controls, int dpi) : impl_(std::make_unique<Impl>(controls)) {
    impl_->create(dpi);
}

RestorePointsWindow::~RestorePointsWindow() = default;

Hwnd RestorePointsWindow::handle() const { return impl_->hwnd; }

bool RestorePointsWindow::dialogMessage(MSG& msg) {
    const HWND w = impl_->hwnd;
    return (msg.hwnd == w || ::IsChild(w, msg.hwnd)) && ::IsDialogMessageW(w, &msg);
}

void RestorePointsWindow::bringToFront() {
    const HWND w = impl_->hwnd;
    if (!impl_->c.window.visible() || !::IsWindowVisible(w)) return;
    if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
    ::SetForegroundWindow(w);
}

NativeControl* RestorePointsWindow::control(const std::string& modelName) const {
    for (const auto& c : impl_->controls)
        if (c->model().name == modelName) return c.get();
    return nullptr;
}

int RestorePointsWindow::dpi() const { return impl_->scale.dpi; }

} // namespace view_win
