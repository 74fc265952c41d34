#include "view_win/mainwindow.h"

#include <windows.h>
#include <windowsx.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/win_handles.h"
#include "view_win/busyring.h"
#include "view_win/clockthread.h"
#include "view_win/controlviews.h"
#include "view_win/look.h"
#include "view_win/trayicon.h"

namespace view_win {

using platform::win::widen;

namespace {

constexpr wchar_t kWindowClass[] = L"vorun_backup.MainWindow";
constexpr int kPanelHeight = 36;
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog keys send

// The window's own messages.
constexpr UINT kFollowForm = WM_APP + 1;  // draw the form model's state, once the handler is done
constexpr UINT kTrayNotification = WM_APP + 2;
constexpr UINT kClockReading = WM_APP + 3;
constexpr UINT kBringToFront = WM_APP + 4;

constexpr UINT_PTR kStartInTrayTimer = 1;
constexpr UINT_PTR kBusyRingTimer = 2;

RECT rectOf(const controls::Geometry& g) { return RECT{g.left, g.top, g.left + g.width, g.top + g.height}; }

bool inside(const controls::Geometry& g, int x, int y) {
    return x >= g.left && x < g.left + g.width && y >= g.top && y < g.top + g.height;
}

// GDI objects in an owner.
struct GdiObject {
    HGDIOBJ h = nullptr;
    explicit GdiObject(HGDIOBJ o) : h(o) {}
    ~GdiObject() {
        if (h) ::DeleteObject(h);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
};

} // namespace

struct MainWindow::Impl {
    WindowControls& c;
    Options options;
    HWND hwnd = nullptr;
    GdiObject font{makeUiFont(13)};
    GdiObject titleFont{makeUiFont(13)};
    GdiObject labelFont{makeUiFont(19, true)};  // "_" and "X"
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::vector<ControlPtr> controls;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<ClockThread> clock;
    UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool followPending = false;
    bool shownOnce = false;
    bool startInTrayTimerOn = false;
    bool ringTimerOn = false;
    int waitDepth = 0;
    controls::Label* pressed = nullptr;  // "_" or "X" while the button is down on it
    HWND lastFocus = nullptr;

    Impl(WindowControls& controls_, Options o) : c(controls_), options(o) {}

    void create();
    void build();
    template <class M>
    void observe(M& model, void (Impl::*follow)()) {
        model.observe([weak = std::weak_ptr<bool>(alive), this, follow] {
            if (weak.lock()) (this->*follow)();  // the models outlive the window
        });
    }
    void followForm();
    void applyForm();
    void followTimer();
    void followClock();
    void followRing();
    void followLabels() { ::InvalidateRect(hwnd, nullptr, FALSE); }
    void paint(HDC dc);
    controls::Label* titleLabelAt(int x, int y) const;
    bool dispatch(MSG& msg);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

MainWindow::MainWindow(WindowControls& controls) : MainWindow(controls, Options{}) {}

MainWindow::MainWindow(WindowControls& controls, Options options) : impl_(std::make_unique<Impl>(controls, options)) {
    impl_->create();
    impl_->build();
}

MainWindow::~MainWindow() {
    impl_->alive.reset();
    impl_->clock->stop();
    impl_->tray.reset();
    if (impl_->hwnd) ::DestroyWindow(impl_->hwnd);
    if (impl_->bigIcon) ::DestroyIcon(impl_->bigIcon);
    if (impl_->smallIcon) ::DestroyIcon(impl_->smallIcon);
}

void* MainWindow::handle() const { return impl_->hwnd; }

void MainWindow::Impl::create() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    bigIcon = static_cast<HICON>(makeProgramIcon(::GetSystemMetrics(SM_CXICON)));
    smallIcon = static_cast<HICON>(makeProgramIcon(::GetSystemMetrics(SM_CXSMICON)));
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = procedure;
    cls.hInstance = instance;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = nullptr;  // painted whole in WM_PAINT
    cls.lpszClassName = kWindowClass;
    cls.hIcon = bigIcon;
    cls.hIconSm = smallIcon;
    ::RegisterClassExW(&cls);  // fails harmlessly for a second window of the process (tests)

    // No frame and no caption bar: the client area is the window. The caption still names the
    // taskbar button; the system menu gives the taskbar's close command.
    hwnd = ::CreateWindowExW(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kWindowClass, widen(c.window.caption).c_str(),
                             WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                             controls::Window::kClientWidth, controls::Window::kClientHeight, nullptr, nullptr, instance, this);
    if (!hwnd) platform::win::throwLastError("CreateWindowExW");
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

void MainWindow::Impl::build() {
    void* f = font.h;
    // Made in the tab order: the dialog keys walk the children in the order they were made.
    const std::map<const controls::Control*, std::function<ControlPtr(int id)>> make{
        {&c.scheduleCombo, [&](int id) { return comboView(c.scheduleCombo, hwnd, id, f); }},
        {&c.backupNowButton, [&](int id) { return buttonView(c.backupNowButton, hwnd, id, f); }},
        {&c.profileCombo, [&](int id) { return comboView(c.profileCombo, hwnd, id, f); }},
        {&c.serverIpEdit, [&](int id) { return hiddenEditView(c.serverIpEdit, hwnd, id, f); }},
        {&c.driveCombo, [&](int id) { return driveView(c.driveCombo, hwnd, id, f); }},
        {&c.saveButton, [&](int id) { return buttonView(c.saveButton, hwnd, id, f); }},
        {&c.startInTrayCheck, [&](int id) { return checkView(c.startInTrayCheck, hwnd, id, f); }},
        {&c.activityLog, [&](int id) { return memoView(c.activityLog, hwnd, id, f); }},
        {&c.quietHoursCheck, [&](int id) { return checkView(c.quietHoursCheck, hwnd, id, f); }},
        {&c.restoreButton, [&](int id) { return buttonView(c.restoreButton, hwnd, id, f); }},
    };
    int id = kFirstControlId;
    for (const controls::Control* stop : c.tabStops()) controls.push_back(make.at(stop)(id++));

    for (controls::Label* l : {&c.scheduleLabel, &c.databaseLabel, &c.driveLabel, &c.driveHint, &c.cloudHint, &c.hideLabel, &c.closeLabel})
        observe(*l, &Impl::followLabels);

    tray = std::make_unique<TrayIcon>(c.trayIcon, hwnd, kTrayNotification);
    clock = std::make_unique<ClockThread>(hwnd, kClockReading, [this] { c.clock.tick(); }, options.clockPeriod);

    observe(c.window, &Impl::followForm);
    observe(c.startInTrayTimer, &Impl::followTimer);
    observe(c.clock, &Impl::followClock);
    observe(c.busyRing, &Impl::followRing);
    followTimer();
    followClock();
    followRing();
    followForm();
}

void MainWindow::Impl::followForm() {
    // Handlers move the window in several steps (hide, then minimize; show, then restore): draw
    // the state they end in, once, when the loop next runs.
    if (followPending) return;
    followPending = true;
    ::PostMessageW(hwnd, kFollowForm, 0, 0);
}

void MainWindow::Impl::applyForm() {
    followPending = false;
    const auto& form = c.window;
    if (!form.visible()) {
        if (::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
        return;
    }
    const bool first = !shownOnce;
    if (first) {
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);  // of the primary screen
        const int w = controls::Window::kClientWidth, h = controls::Window::kClientHeight;
        ::SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, w, h,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const bool minimized = form.windowState() == controls::WindowState::Minimized;
    if (minimized) {
        if (!::IsIconic(hwnd) || !::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    } else if (::IsIconic(hwnd)) {
        ::ShowWindow(hwnd, SW_RESTORE);
    } else if (!::IsWindowVisible(hwnd)) {
        ::ShowWindow(hwnd, SW_SHOW);
    }
    if (first) {
        shownOnce = true;
        if (auto* schedule = static_cast<HWND>(controls.front()->handle())) ::SetFocus(schedule);
        ::SetForegroundWindow(hwnd);
    }
}

void MainWindow::Impl::followTimer() {
    const auto& t = c.startInTrayTimer;
    if (!t.enabled()) {
        if (startInTrayTimerOn) ::KillTimer(hwnd, kStartInTrayTimer);
        startInTrayTimerOn = false;
    } else {
        // Started again when the interval changed; SetTimer replaces the running one.
        startInTrayTimerOn = ::SetTimer(hwnd, kStartInTrayTimer, static_cast<UINT>(t.intervalMs), nullptr) != 0;
    }
}

void MainWindow::Impl::followClock() {
    if (c.clock.active() && !clock->running()) clock->start();
}

void MainWindow::Impl::followRing() {
    const auto& ring = c.busyRing;
    if (ring.enabled() && !ringTimerOn)
        ringTimerOn = ::SetTimer(hwnd, kBusyRingTimer, controls::BusyRing::kStepMs, nullptr) != 0;
    else if (!ring.enabled() && ringTimerOn) {
        ::KillTimer(hwnd, kBusyRingTimer);
        ringTimerOn = false;
    }
    // The ring is drawn over the hints: they are painted again beneath it.
    const RECT r = rectOf(ring.geometry);
    ::InvalidateRect(hwnd, &r, FALSE);
}

void MainWindow::Impl::paint(HDC dc) {
    RECT client{0, 0, controls::Window::kClientWidth, controls::Window::kClientHeight};
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::SetBkMode(dc, TRANSPARENT);

    // The title strip: its fill, a raised one-pixel bevel, the caption as it stands (the
    // leading spaces are part of it), and "_" and "X".
    RECT strip{0, 0, controls::Window::kClientWidth, kPanelHeight};
    {
        GdiObject fill(::CreateSolidBrush(colorref(controls::palette::kTitleStrip)));
        ::FillRect(dc, &strip, static_cast<HBRUSH>(fill.h));
        GdiObject light(::CreatePen(PS_SOLID, 1, colorref(controls::palette::kTitleStripLight)));
        GdiObject dark(::CreatePen(PS_SOLID, 1, colorref(controls::palette::kTitleStripDark)));
        HGDIOBJ old = ::SelectObject(dc, light.h);
        ::MoveToEx(dc, 0, strip.bottom - 1, nullptr);
        ::LineTo(dc, 0, 0);
        ::LineTo(dc, strip.right, 0);
        ::SelectObject(dc, dark.h);
        ::MoveToEx(dc, strip.right - 1, 1, nullptr);
        ::LineTo(dc, strip.right - 1, strip.bottom - 1);
        ::LineTo(dc, 0, strip.bottom - 1);
        ::SelectObject(dc, old);
    }
    ::SetTextColor(dc, colorref(controls::palette::kWhite));
    HGDIOBJ oldFont = ::SelectObject(dc, titleFont.h);
    RECT caption{1, 1, strip.right - 1, strip.bottom - 1};
    const std::wstring title = widen(texts::kTitleStrip);
    ::DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, labelFont.h);
    for (const controls::Label* l : {&c.hideLabel, &c.closeLabel}) {
        if (!l->visible()) continue;
        RECT r = rectOf(l->geometry);
        const std::wstring text = widen(l->caption);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    // The labels: fixed size, the caption centred both ways.
    ::SelectObject(dc, font.h);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    for (const controls::Label* l : {&c.databaseLabel, &c.scheduleLabel, &c.driveLabel, &c.driveHint, &c.cloudHint}) {
        if (!l->visible()) continue;
        RECT r = rectOf(l->geometry);
        const std::wstring text = widen(l->caption);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(dc, oldFont);

    // Drawn over the middle of the two hints.
    if (c.busyRing.visible()) paintBusyRing(dc, c.busyRing);
}

controls::Label* MainWindow::Impl::titleLabelAt(int x, int y) const {
    for (controls::Label* l : {&c.hideLabel, &c.closeLabel})
        if (l->visible() && inside(l->geometry, x, y)) return l;
    return nullptr;
}

LRESULT CALLBACK MainWindow::Impl::procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(msg, wp, lp);
}

LRESULT MainWindow::Impl::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        // Drawn off screen first, so the turning ring does not flicker over the hints.
        HDC mem = ::CreateCompatibleDC(dc);
        GdiObject bitmap(::CreateCompatibleBitmap(dc, controls::Window::kClientWidth, controls::Window::kClientHeight));
        HGDIOBJ old = ::SelectObject(mem, bitmap.h);
        paint(mem);
        ::BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top, mem,
                 ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills it all
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        for (auto& control : controls)
            if (control->id() == id && reinterpret_cast<HWND>(lp) == control->handle()) {
                control->onCommand(HIWORD(wp));
                return 0;
            }
        return 0;  // IDOK and IDCANCEL from Enter and Escape: nothing
    }
    case WM_LBUTTONDOWN:
        pressed = titleLabelAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        if (pressed) ::SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        // A label's click: the release inside the label the press began on.
        controls::Label* was = pressed;
        pressed = nullptr;
        if (::GetCapture() == hwnd) ::ReleaseCapture();
        if (was && titleLabelAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)) == was) was->click();
        return 0;
    }
    case WM_CAPTURECHANGED:
        pressed = nullptr;
        return 0;
    case WM_SETCURSOR:
        if (waitDepth > 0) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        if (reinterpret_cast<HWND>(wp) == hwnd && LOWORD(lp) == HTCLIENT) {
            POINT p;
            ::GetCursorPos(&p);
            ::ScreenToClient(hwnd, &p);
            if (titleLabelAt(p.x, p.y)) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
        }
        break;
    case WM_TIMER:
        if (wp == kStartInTrayTimer) c.startInTrayTimer.timeout();
        if (wp == kBusyRingTimer) c.busyRing.advance();
        return 0;
    case WM_ACTIVATE:
        // Keyboard focus comes back to the control that had it, as in a dialog.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = ::GetFocus();
            if (f && ::IsChild(hwnd, f)) lastFocus = f;
        } else if (lastFocus && ::IsWindow(lastFocus)) {
            ::SetFocus(lastFocus);
        }
        return 0;
    case WM_CLOSE:
        // Alt+F4, the taskbar's close: granted, the application hides the window and ends the loop.
        c.window.requestClose();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;  // never refused
    case WM_ENDSESSION:
        // The process ends when this returns: the close runs here, not in the loop.
        if (wp) c.window.requestClose();
        return 0;
    case kFollowForm:
        applyForm();
        return 0;
    case kTrayNotification:
        tray->onNotification(LOWORD(lp));
        return 0;
    case kClockReading:
        clock->handOver();
        return 0;
    case kBringToFront:
        if (::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd)) {
            if (::IsIconic(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
            ::SetForegroundWindow(hwnd);
        }
        return 0;
    default:
        if (msg == taskbarCreated && taskbarCreated != 0) {
            tray->onTaskbarCreated();
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

bool MainWindow::Impl::dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) return false;
    // The dialog keys (Tab, the arrows among buttons) for the window's own controls.
    if ((msg.hwnd == hwnd || ::IsChild(hwnd, msg.hwnd)) && ::IsDialogMessageW(hwnd, &msg)) return true;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    return true;
}

void MainWindow::run(void* terminationEvent, const std::function<void()>& onTermination) {
    auto* event = static_cast<HANDLE>(terminationEvent);
    for (;;) {
        const DWORD woke = ::MsgWaitForMultipleObjectsEx(event ? 1 : 0, event ? &event : nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (event && woke == WAIT_OBJECT_0) {
            ::ResetEvent(event);
            if (onTermination) onTermination();
        }
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!impl_->dispatch(msg)) return;
    }
}

void MainWindow::processWaiting() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!impl_->dispatch(msg)) {
            // The loop's end, taken here: left for the loop itself.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
    }
}

void MainWindow::setWaitCursor(int depth) {
    impl_->waitDepth = depth;
    // Redrawn at once where the pointer is, not at its next move.
    POINT p;
    ::GetCursorPos(&p);
    HWND under = ::WindowFromPoint(p);
    if (under == impl_->hwnd || ::IsChild(impl_->hwnd, under))
        ::SetCursor(::LoadCursorW(nullptr, depth > 0 ? IDC_WAIT : IDC_ARROW));
}

int MainWindow::waitCursorDepth() const { return impl_->waitDepth; }

void MainWindow::bringToFront() { ::PostMessageW(impl_->hwnd, kBringToFront, 0, 0); }

NativeControl* MainWindow::control(const std::string& modelName) const {
    for (const auto& c : impl_->controls)
        if (c->model().name == modelName) return c.get();
    return nullptr;
}

TrayIcon& MainWindow::tray() const { return *impl_->tray; }
bool MainWindow::clockRunning() const { return impl_->clock->running(); }
bool MainWindow::startInTrayTimerRunning() const { return impl_->startInTrayTimerOn; }
bool MainWindow::busyRingAnimating() const { return impl_->ringTimerOn; }

} // namespace view_win
