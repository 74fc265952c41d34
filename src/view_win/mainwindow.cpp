// The main window's public face, its controls, and how it follows the models. Its messages are in
// mainwindow_messages.cpp, its painting in mainwindow_paint.cpp.
#include "view_win/mainwindow.h"

#include <windows.h>

#include <functional>
#include <map>

#include "core/choices.h"
#include "view_win/mainwindow_impl.h"

namespace view_win {

namespace {

constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog keys send

} // namespace

MainWindow::MainWindow(WindowControls& controls) : MainWindow(controls, Options{}) {}

MainWindow::MainWindow(WindowControls& controls, Options options) : impl_(std::make_unique<Impl>(controls, options)) {
    impl_->create();
    impl_->build();
}

MainWindow::~MainWindow() = default;

MainWindow::Impl::Impl(WindowControls& controls_, Options o)
    : c(controls_), options(o), taskbarCreated(::RegisterWindowMessageW(L"TaskbarCreated")) {}

// Also the way out of a constructor that threw: whatever was made by then goes, in this order.
MainWindow::Impl::~Impl() {
    alive.reset();
    if (clock) clock->stop();
    tray.reset();
    restorePoints.reset();
    window.reset();
}

Hwnd MainWindow::handle() const { return impl_->hwnd; }

void MainWindow::Impl::build() {
    const Hfont f = font.get();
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
    for (auto& control : controls) placeControl(*control, scale, f);

    for (controls::Label* l : {&c.scheduleLabel, &c.databaseLabel, &c.driveLabel, &c.driveHint, &c.cloudHint, &c.hideLabel, &c.closeLabel})
        observe(*l, &Impl::followLabels);

    tray = std::make_unique<TrayIcon>(c.trayIcon, hwnd, kTrayNotification, kTrayRetryTimer, kTrayMenuTimer, options.notifyIcon,
                                      options.trackMenu);
    tray->onShownChanged = [this] { followForm(); };
    // The restore window, a top-level window of its own, hidden until its model is shown.
    restorePoints = std::make_unique<RestorePointsWindow>(c.restorePoints, options.dpi);
    // Opened again from the menu while it stands behind other windows or on the taskbar: the
    // model does not change, the window still comes to the front.
    tray->onMenuChosen = [this](int item) {
        if (item == kTrayMenuRestorePoints) restorePoints->bringToFront();
    };
    clock = std::make_unique<ClockThread>(hwnd, kClockReading, [this] { c.clock.tick(); }, options.clockPeriod);

    observe(c.window, &Impl::followForm);
    observe(c.window, &Impl::followBusyReason);
    observe(c.startInTrayTimer, &Impl::followTimer);
    observe(c.clock, &Impl::followClock);
    observe(c.busyRing, &Impl::followRing);
    followTimer();
    followClock();
    followRing();
    followForm();
}

void MainWindow::Impl::rescale(int dpi) {
    scale.dpi = dpi;
    gdi::Font newFont = makeUiFont(scale.px(13));
    // The controls let go of the old font before it goes.
    for (auto& control : controls) placeControl(*control, scale, newFont.get());
    font = std::move(newFont);
    titleFont = makeUiFont(scale.px(13));
    labelFont = makeUiFont(scale.px(19), true);
    // The taskbar's and Alt+Tab's pictures, sharp at this DPI.
    gdi::Icon big = makeProgramIcon(scale.px(32)), small = makeProgramIcon(scale.px(16));
    if (big) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    if (small) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    dpiBigIcon = std::move(big);
    dpiSmallIcon = std::move(small);
    ::SetWindowPos(hwnd, nullptr, 0, 0, scale.px(controls::Window::kClientWidth), scale.px(controls::Window::kClientHeight),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hwnd, nullptr, FALSE);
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
    // Hidden to a tray that has no icon of ours yet: minimized on the taskbar, where the user can
    // still reach the window, until the shell takes the icon.
    keptOnTaskbar = !form.visible() && c.trayIcon.visible() && !tray->shown();
    if (!form.visible() && !keptOnTaskbar) {
        if (::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
        return;
    }
    const bool first = !shownOnce;
    if (first) {
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);  // of the primary screen
        const int w = scale.px(controls::Window::kClientWidth), h = scale.px(controls::Window::kClientHeight);
        ::SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, w, h,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const bool minimized = keptOnTaskbar || form.windowState() == controls::WindowState::Minimized;
    if (minimized) {
        if (!::IsIconic(hwnd) || !::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    } else if (::IsIconic(hwnd)) {
        ::ShowWindow(hwnd, SW_RESTORE);
    } else if (!::IsWindowVisible(hwnd)) {
        ::ShowWindow(hwnd, SW_SHOW);
    }
    if (first && !keptOnTaskbar) {
        shownOnce = true;
        if (HWND schedule = controls.front()->handle()) ::SetFocus(schedule);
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
    invalidate(ring.geometry);
}

void MainWindow::Impl::followLabels() { ::InvalidateRect(hwnd, nullptr, FALSE); }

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

void MainWindow::bringToFront() { ::PostMessageW(impl_->hwnd, Impl::kBringToFront, 0, 0); }

NativeControl* MainWindow::control(const std::string& modelName) const {
    for (const auto& c : impl_->controls)
        if (c->model().name == modelName) return c.get();
    return nullptr;
}

TrayIcon& MainWindow::tray() const { return *impl_->tray; }
RestorePointsWindow& MainWindow::restorePoints() const { return *impl_->restorePoints; }

Hwnd MainWindow::boxOwner() const {
    for (HWND w : {impl_->hwnd, static_cast<HWND>(impl_->restorePoints->handle())})
        if (w && ::IsWindowVisible(w)) return w;
    return nullptr;
}
bool MainWindow::clockRunning() const { return impl_->clock->running(); }
bool MainWindow::startInTrayTimerRunning() const { return impl_->startInTrayTimerOn; }
bool MainWindow::keptOnTaskbar() const { return impl_->keptOnTaskbar; }
int MainWindow::dpi() const { return impl_->scale.dpi; }
bool MainWindow::busyRingAnimating() const { return impl_->ringTimerOn; }

} // namespace view_win
