#include "view_qt/mainwindow.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSystemTrayIcon>

#include "view_qt/busyring.h"
#include "view_qt/clockthread.h"
#include "view_qt/controlviews.h"
#include "view_qt/look.h"
#include "view_qt/titlestrip.h"
#include "view_qt/trayview.h"

namespace view_qt {

namespace {
constexpr int kPanelHeight = 36;
constexpr int kPanelTabOrder = 6;
} // namespace

MainWindow::MainWindow(App& app) : MainWindow(app, Options{}) {}

MainWindow::MainWindow(App& app, Options options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), app_(app), options_(std::move(options)) {
    build();
    qApp->installEventFilter(this);

    tray_ = std::make_unique<TrayView>(app_.controls.trayIcon, app_.controls.trayHealth,
                                       [this] { app_.onTrayDoubleClicked(); });
    clock_ = std::make_unique<ClockThread>(
        this,
        [this] {
            if (app_.controls.clock.active()) app_.onClockTick();
        },
        options_.clockPeriod);

    connect(&startInTrayTimer_, &QTimer::timeout, this, [this] { app_.onStartInTrayTimer(); });

    const QPointer<MainWindow> self(this);
    app_.controls.window.observe([self] {
        if (self) self->followForm();
    });
    app_.controls.trayIcon.observe([self] {
        if (self) self->followForm();  // hiding to a desktop without a tray keeps the window on the taskbar
    });
    app_.controls.startInTrayTimer.observe([self] {
        if (self) self->followTimer();
    });
    app_.controls.clock.observe([self] {
        if (self) self->followClock();
    });
    followTimer();
    followClock();
    followForm();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    clock_->stop();
}

bool MainWindow::clockRunning() const { return clock_->running(); }

void MainWindow::build() {
    setWindowTitle(qs(app_.controls.window.caption));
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
    auto titleLabel = [panel](controls::Label& model, std::function<void()> onClick) {
        auto* l = new ClickLabel(qs(model.caption), panel, std::move(onClick));
        l->setObjectName(qs(model.name));
        const auto& g = model.geometry;
        l->setGeometry(g.left, g.top, g.width, g.height);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(uiFont(19, true));
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(lp);
        l->setCursor(Qt::PointingHandCursor);
    };
    titleLabel(app_.controls.hideLabel, [this] { app_.onHideClicked(); });
    titleLabel(app_.controls.closeLabel, [this] { app_.onCloseClicked(); });

    for (controls::Label* l : {&app_.controls.scheduleLabel, &app_.controls.databaseLabel, &app_.controls.driveLabel, &app_.controls.driveHint, &app_.controls.cloudHint})
        labelView(*l, this);

    comboView(app_.controls.profileCombo, this, [this] { app_.onProfileChosen(); });
    hiddenEditView(app_.controls.serverIpEdit, this);
    comboView(app_.controls.scheduleCombo, this);
    buttonView(app_.controls.backupNowButton, this, [this] { app_.onBackupNowClicked(); });
    driveView(app_.controls.driveCombo, this);
    buttonView(app_.controls.saveButton, this, [this] { app_.onSaveClicked(); });
    checkView(app_.controls.startInTrayCheck, this, [this] { app_.onStartInTrayToggled(); });
    checkView(app_.controls.quietHoursCheck, this);
    memoView(app_.controls.activityLog, this);
    buttonView(app_.controls.restoreButton, this, [this] { app_.onRestoreClicked(); });

    // Drawn over the middle of the two hints.
    (new BusyRing(app_.controls.busyRing, this))->raise();

    setTabOrder();
}

void MainWindow::setTabOrder() {
    std::vector<std::pair<int, QWidget*>> stops;
    const controls::Control* models[] = {&app_.controls.profileCombo, &app_.controls.serverIpEdit, &app_.controls.scheduleCombo,
                                         &app_.controls.backupNowButton,     &app_.controls.driveCombo, &app_.controls.saveButton,
                                         &app_.controls.startInTrayCheck,   &app_.controls.quietHoursCheck, &app_.controls.activityLog,
                                         &app_.controls.restoreButton};
    for (const auto* m : models)
        if (auto* w = findChild<QWidget*>(qs(m->name))) stops.emplace_back(m->tabOrder, w);
    // The title strip holds place 6 but takes no focus.
    if (auto* panel = findChild<QWidget*>(QStringLiteral("titleStrip"))) {
        panel->setFocusPolicy(Qt::NoFocus);
        stops.emplace_back(kPanelTabOrder, panel);
    }
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1].second, stops[i].second);
}

bool MainWindow::trayAvailable() const {
    return options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::followForm() {
    // Handlers move the window in several steps (hide, then minimize; show minimized, then
    // restore): draw the state they end in, once, when the loop next runs.
    if (followPending_) return;
    followPending_ = true;
    QMetaObject::invokeMethod(this, [this] { applyForm(); }, Qt::QueuedConnection);
}

void MainWindow::applyForm() {
    followPending_ = false;
    const QScopedValueRollback<bool> guard(applying_, true);
    const auto& form = app_.controls.window;
    const bool onTaskbar = !form.visible() && app_.controls.trayIcon.visible() && !trayAvailable();
    keptOnTaskbar_ = onTaskbar;
    if (!form.visible() && !onTaskbar) {
        if (isVisible()) hide();
        return;
    }
    const bool first = !shownOnce_;
    if (first) {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
    }
    Qt::WindowStates state = windowState();
    state.setFlag(Qt::WindowMinimized, onTaskbar || form.windowState() == controls::WindowState::Minimized);
    if (state != windowState()) setWindowState(state);
    if (!isVisible()) show();
    if (first) {
        shownOnce_ = true;
        if (auto* w = findChild<QWidget*>(qs(app_.controls.scheduleCombo.name))) w->setFocus(Qt::OtherFocusReason);
        activateWindow();
    }
}

void MainWindow::followTimer() {
    const auto& t = app_.controls.startInTrayTimer;
    if (!t.enabled()) {
        startInTrayTimer_.stop();
    } else if (!startInTrayTimer_.isActive() || startInTrayTimer_.interval() != t.intervalMs) {
        startInTrayTimer_.start(t.intervalMs);
    }
}

void MainWindow::followClock() {
    if (app_.controls.clock.active() && !clock_->running()) clock_->start();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ending_) {  // the loop is ending and Qt closes what is still open
        event->accept();
        return;
    }
    // Every close request of the system goes to the close query, which never refuses; the
    // handler hides the window and ends the loop itself.
    event->ignore();
    app_.close();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || applying_ || !keptOnTaskbar_) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
        // The user brought back from the taskbar what stands for the tray icon: as a double-click.
        keptOnTaskbar_ = false;
        app_.onTrayDoubleClicked();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) ending_ = true;
    return QWidget::eventFilter(watched, event);
}

} // namespace view_qt
