// The main window's class, its procedure, and the message loop the program lives in.
#include <windows.h>
#include <windowsx.h>

#include <functional>
#include <mutex>

#include "platform/win_handles.h"
#include "view_win/mainwindow_impl.h"
#include "view_win/window_procedure.h"

namespace view_win {

namespace {

constexpr wchar_t kWindowClass[] = L"vorun_backup.MainWindow";

bool inside(const controls::Geometry& g, int x, int y) {
    return x >= g.left && x < g.left + g.width && y >= g.top && y < g.top + g.height;
}

} // namespace

void MainWindow::Impl::create() {
    // What the inside's header writes without windows.h.
    static_assert(kAppMessage == WM_APP);
    static_assert(sizeof(UINT) == sizeof(unsigned) && sizeof(WPARAM) == sizeof(std::uintptr_t) &&
                  sizeof(LPARAM) == sizeof(std::intptr_t) && sizeof(LRESULT) == sizeof(std::intptr_t));

    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    bigIcon = makeProgramIcon(::GetSystemMetrics(SM_CXICON));
    smallIcon = makeProgramIcon(::GetSystemMetrics(SM_CXSMICON));
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = insideProcedure<Impl>;
    cls.hInstance = instance;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = nullptr;  // painted whole in WM_PAINT
    cls.lpszClassName = kWindowClass;
    cls.hIcon = bigIcon.get();
    cls.hIconSm = smallIcon.get();
    ::RegisterClassExW(&cls);  // fails harmlessly for a second window of the process (tests)

    // No frame and no caption bar: the client area is the window. The caption still names the
    // taskbar button; the system menu gives the taskbar's close command.
    window.reset(::CreateWindowExW(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kWindowClass, platform::win::widen(c.window.caption).c_str(),
                                   WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                                   controls::Window::kClientWidth, controls::Window::kClientHeight, nullptr, nullptr, instance, this));
    hwnd = window.get();
    if (!hwnd) platform::win::throwLastError("CreateWindowExW");
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));
    // Made at 96 dpi; the monitor it stands on may have more (the manifest declares the program
    // per-monitor aware: Windows leaves the scaling to it, and does not blur it as a bitmap).
    rescale(options.dpi > 0 ? options.dpi : windowDpi(hwnd));
}

controls::Label* MainWindow::Impl::titleLabelAt(int x, int y) const {
    for (controls::Label* l : {&c.hideLabel, &c.closeLabel})
        if (l->visible() && inside(scale.of(l->geometry), x, y)) return l;
    return nullptr;
}

std::intptr_t MainWindow::Impl::handle(unsigned msg, std::uintptr_t wp, std::intptr_t lp) {
    switch (msg) {
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills it all
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI, or its scale changed: the layout for the new one, at
        // the place Windows suggests.
        rescale(HIWORD(wp));
        if (const auto* suggested = reinterpret_cast<const RECT*>(lp))
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, scale.px(controls::Window::kClientWidth),
                           scale.px(controls::Window::kClientHeight), SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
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
        if (wp == kTrayRetryTimer) tray->onRetryTimer();
        if (wp == kTrayMenuTimer) tray->onMenuTimer();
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
    case WM_SYSCOMMAND:
        // Alt+F4 and the taskbar's close, the user's: refused with the busy box while a run works.
        if ((wp & 0xFFF0) == SC_CLOSE) {
            c.window.requestClose();
            return 0;
        }
        // The window kept on the taskbar stands for the tray's icon: brought back, as its
        // double-click.
        if ((wp & 0xFFF0) == SC_RESTORE && keptOnTaskbar) {
            keptOnTaskbar = false;
            c.trayIcon.doubleClick();
            return 0;
        }
        break;
    case WM_SIZE:
        // The user minimized the window or brought it back (the taskbar, Win+M, Win+D): the form
        // follows, so that what is drawn next (a job's start or end) leaves it so. The program's
        // own moves come here too, and agree with the form already.
        if (!keptOnTaskbar && c.window.visible()) {
            if (wp == SIZE_MINIMIZED) c.window.setWindowState(controls::WindowState::Minimized);
            if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) c.window.setWindowState(controls::WindowState::Normal);
        }
        break;
    case WM_CLOSE:
        // Another program's close request (the installer's, before it replaces the program; a
        // task manager's): never refused, the program ends once the work under way has.
        c.window.endSession();
        return 0;
    case WM_QUERYENDSESSION:
        // A backup or a restore under way holds the session's end, with its reason (set by
        // followBusyReason) on the system's screen; the user may still end it.
        return c.window.busyReason().empty() ? TRUE : FALSE;
    case WM_ENDSESSION:
        // The process ends when this returns: the close runs here, not in the loop, and work
        // under way is finished here first (an archive in place, never half of one).
        if (wp) {
            c.window.endSession();
            finishWorkBeforeTheEnd();
        }
        return 0;
    case kRunPosted:
        runPosted();
        return 0;
    case kFollowForm:
        applyForm();
        return 0;
    case kTrayNotification:
        tray->onNotification(LOWORD(lp), wp);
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
    if (restorePoints && restorePoints->dialogMessage(msg)) return true;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    return true;
}

void MainWindow::run(void* terminationEvent, const std::function<void()>& onTermination) {
    HANDLE event = terminationEvent;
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

void MainWindow::post(std::function<void()> task) {
    Impl& i = *impl_;
    std::lock_guard lock(i.postedMutex);
    i.posted.push_back(std::move(task));
    if (!i.runPostedWaiting && i.hwnd) i.runPostedWaiting = ::PostMessageW(i.hwnd, Impl::kRunPosted, 0, 0) != FALSE;
}

void MainWindow::Impl::runPosted() {
    std::function<void()> task;
    {
        std::lock_guard lock(postedMutex);
        if (posted.empty()) {
            runPostedWaiting = false;
            return;
        }
        task = std::move(posted.front());
        posted.pop_front();
        // Asked for before the task runs: a task may open a box, whose loop then takes the rest.
        runPostedWaiting = !posted.empty() && ::PostMessageW(hwnd, kRunPosted, 0, 0) != FALSE;
    }
    task();
}

void MainWindow::Impl::followBusyReason() {
    const std::string& reason = c.window.busyReason();
    if (reason == shownBusyReason) return;
    shownBusyReason = reason;
    if (blockingEnd) ::ShutdownBlockReasonDestroy(hwnd);
    blockingEnd = !reason.empty() && ::ShutdownBlockReasonCreate(hwnd, platform::win::widen(reason).c_str()) != FALSE;
}

void MainWindow::Impl::finishWorkBeforeTheEnd() {
    while (!c.window.busyReason().empty()) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!dispatch(msg)) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop, after this
                return;
            }
        }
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

} // namespace view_win
