#include "view_qt/mainwindow.h"

#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSystemTrayIcon>

#include "core/choices.h"
#include "view_qt/busyring.h"
#include "view_qt/clockthread.h"
#include "view_qt/controlviews.h"
#include "view_qt/look.h"
#include "view_qt/restorepoints.h"
#include "view_qt/titlestrip.h"
#include "view_qt/trayview.h"

namespace view_qt {

namespace {
constexpr int kPanelHeight = 36;
} // namespace

MainWindow::MainWindow(WindowControls& controls) : MainWindow(controls, Options{}) {}

MainWindow::MainWindow(WindowControls& controls, Options options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), controls_(controls), options_(std::move(options)) {
    build();
    qApp->installEventFilter(this);

    tray_ = std::make_unique<TrayView>(controls_.trayIcon);
    restorePoints_ = std::make_unique<RestorePointsWindow>(controls_.restorePoints);
    tray_->onMenuChosen = [this](int id) {
        if (id == kTrayMenuRestorePoints) restorePoints_->bringToFront();
    };
    clock_ = std::make_unique<ClockThread>(this, [this] { controls_.clock.tick(); }, options_.clockPeriod);

    connect(&startInTrayTimer_, &QTimer::timeout, this, [this] { controls_.startInTrayTimer.timeout(); });

    const QPointer<MainWindow> self(this);
    controls_.window.observe([self] {
        if (self) self->followForm();
    });
    controls_.trayIcon.observe([self] {
        if (self) self->followForm();  // hiding to a desktop without a tray keeps the window on the taskbar
    });
    controls_.startInTrayTimer.observe([self] {
        if (self) self->followTimer();
    });
    controls_.clock.observe([self] {
        if (self) self->followClock();
    });
    followTimer();
    followClock();
    followForm();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The clock thread hands its readings to this object, so it has to stop while the object is
    // still whole.
    clock_->stop();
}

bool MainWindow::clockRunning() const { return clock_->running(); }

void MainWindow::build() {
    setWindowTitle(qs(controls_.window.caption));
    setWindowIcon(programIcon());
    setFixedSize(controls::Window::kClientWidth, controls::Window::kClientHeight);
    setFont(uiFont(13));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));  // the button face
    setPalette(pal);
    setAutoFillBackground(true);

    auto* panel = new TitleStrip(qs(std::string(texts::kTitleStrip)), this);
    panel->setObjectName(QStringLiteral("titleStrip"));
    panel->setGeometry(0, 0, controls::Window::kClientWidth, kPanelHeight);
    for (controls::Label* model : {&controls_.hideLabel, &controls_.closeLabel}) {
        auto* l = new ClickLabel(qs(model->caption), panel, [model] { model->click(); });
        l->setObjectName(qs(model->name));
        const auto& g = model->geometry;
        l->setGeometry(g.left, g.top, g.width, g.height);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(uiFont(19, true));
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, qcolor(controls::palette::kWhite));
        l->setPalette(lp);
        l->setCursor(Qt::PointingHandCursor);
    }

    for (controls::Label* l : {&controls_.scheduleLabel, &controls_.databaseLabel, &controls_.driveLabel, &controls_.driveHint, &controls_.cloudHint})
        labelView(*l, this);

    comboView(controls_.profileCombo, this);
    hiddenEditView(controls_.serverIpEdit, this);
    comboView(controls_.scheduleCombo, this);
    buttonView(controls_.backupNowButton, this);
    driveView(controls_.driveCombo, this);
    buttonView(controls_.saveButton, this);
    checkView(controls_.startInTrayCheck, this);
    checkView(controls_.quietHoursCheck, this);
    memoView(controls_.activityLog, this);
    buttonView(controls_.restoreButton, this);

    // Drawn over the middle of the two hints.
    (new BusyRing(controls_.busyRing, this))->raise();

    chainTabOrder(*this, controls_.tabStops());
}

bool MainWindow::trayAvailable() const {
    // An empty function in the options means that Qt is asked.
    return options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::followForm() {
    // Handlers move the window in several steps (hide, then minimize; show minimized, then
    // restore): draw the state they end in, once, when the loop next runs.
    if (followPending_) return;
    // Further changes before the queued call runs find the flag set and add nothing: a hide
    // followed by a minimize costs one drawing, of the final state.
    followPending_ = true;
    QMetaObject::invokeMethod(this, [this] { applyForm(); }, Qt::QueuedConnection);
}

void MainWindow::applyForm() {
    // Cleared first, so a model change made during the drawing queues another pass instead of
    // being lost.
    followPending_ = false;
    // Changing the state or showing the window can call changeEvent from within this function; the
    // flag makes it ignore those. The rollback also covers the early return.
    const QScopedValueRollback<bool> guard(applying_, true);
    const auto& form = controls_.window;
    // All three conditions are needed: with a hidden form and a visible tray icon but no tray, the
    // window stays minimized on the taskbar; if the icon is hidden too, the window really hides.
    const bool onTaskbar = !form.visible() && controls_.trayIcon.visible() && !trayAvailable();
    keptOnTaskbar_ = onTaskbar;
    if (!form.visible() && !onTaskbar) {
        if (isVisible()) hide();
        return;
    }
    const bool first = !shownOnce_;
    if (first) {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // Centres within the area left free by panels: 1920 wide from x 0, a 600 wide window would
        // start at 660. Done for the first showing only, so a place the user chose later is kept.
        move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
    }
    // Starts from the current flags and changes the minimized one alone. It is set before show, so
    // a window meant to be minimized does not open at full size first.
    Qt::WindowStates state = windowState();
    state.setFlag(Qt::WindowMinimized, onTaskbar || form.windowState() == controls::WindowState::Minimized);
    if (state != windowState()) setWindowState(state);
    if (!isVisible()) show();
    if (first) {
        shownOnce_ = true;
        if (auto* w = findChild<QWidget*>(qs(controls_.scheduleCombo.name))) w->setFocus(Qt::OtherFocusReason);
        activateWindow();
    }
}

// A running timer is restarted only for a new interval. Starting it at every notification would
// begin the wait afresh and could put the timeout off again and again.
void MainWindow::followTimer() {
    const auto& t = controls_.startInTrayTimer;
    if (!t.enabled()) {
        startInTrayTimer_.stop();
    } else if (!startInTrayTimer_.isActive() || startInTrayTimer_.interval() != t.intervalMs) {
        startInTrayTimer_.start(t.intervalMs);
    }
}

// Works in one direction: an inactive model does not stop the thread, which this class does only
// in its destructor. The running check prevents a second start.
void MainWindow::followClock() {
    if (controls_.clock.active() && !clock_->running()) clock_->start();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Qt closes the windows as part of quitting, and a refused close would call the quit off.
    if (ending_) {  // the loop is ending and Qt closes what is still open
        event->accept();
        return;
    }
    // Every close request of the system goes to the close query, which never refuses; the
    // handler hides the window and ends the loop itself.
    event->ignore();
    controls_.window.requestClose();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || applying_) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (keptOnTaskbar_) {
        if ((change->oldState() & Qt::WindowMinimized) && !minimized) {
            // The user brought back from the taskbar what stands for the tray icon: as a double-click.
            keptOnTaskbar_ = false;
            controls_.trayIcon.doubleClick();
        }
        return;
    }
    // The user minimized the window or brought it back (the taskbar, the window manager's keys):
    // the form follows, so that what is drawn next (a job's start or end) leaves it so.
    if (controls_.window.visible())
        controls_.window.setWindowState(minimized ? controls::WindowState::Minimized : controls::WindowState::Normal);
}

// Watches without consuming: the base class returns false, so the event goes on. The quit event
// passes here before the application acts on it, so ending_ is set by the time closeEvent is
// called.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) ending_ = true;
    return QWidget::eventFilter(watched, event);
}

} // namespace view_qt
