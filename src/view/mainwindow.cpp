/*
 * Shows the form model held by Tmainf as a Qt window and passes the user's actions back to its
 * handlers. Data flows in a loop: a click calls a handler, the handler changes the models, and
 * their observers call the follow methods, which bring the window, the timer and the clock thread
 * into line. Changes to the form are gathered and drawn later from the event loop, while the timer
 * and the clock follow at once. Without a system tray, a minimized window on the taskbar stands in
 * for the hidden one.
 */
#include "view/mainwindow.h"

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

#include "view/busyring.h"
#include "view/clockthread.h"
#include "view/controlviews.h"
#include "view/look.h"
#include "view/titlestrip.h"
#include "view/trayview.h"

namespace view {

namespace {
const char* const kPanelCaption = "          (주)Vorun 자동 백업 유틸리티";
constexpr int kPanelHeight = 36;
constexpr int kPanelTabOrder = 6;
} // namespace

MainWindow::MainWindow(Tmainf& mainf) : MainWindow(mainf, Options{}) {}

MainWindow::MainWindow(Tmainf& mainf, Options options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), mainf_(mainf), options_(std::move(options)) {
    build();
    qApp->installEventFilter(this);

    tray_ = std::make_unique<TrayView>(mainf_.TrayIcon1, [this] { mainf_.TrayIcon1DblClick(&mainf_.TrayIcon1); });
    clock_ = std::make_unique<ClockThread>(
        this,
        [this] {
            // Runs on the window's thread, while the clock thread waits for it to return. The
            // thread keeps running when the model's clock is switched off, so this test is what
            // silences the readings.
            if (mainf_.VrClock1.Active()) mainf_.ClockTick();
        },
        options_.clockPeriod);

    connect(&timer1_, &QTimer::timeout, this, [this] { mainf_.Timer1Timer(&mainf_.Timer1); });

    // The models belong to mainf_ and nothing here takes the observers off again; the guarded
    // pointer turns a notice that comes after the window's end into nothing.
    const QPointer<MainWindow> self(this);
    mainf_.form.observe([self] {
        if (self) self->followForm();
    });
    mainf_.TrayIcon1.observe([self] {
        if (self) self->followForm();  // hiding to a desktop without a tray keeps the window on the taskbar
    });
    mainf_.Timer1.observe([self] {
        if (self) self->followTimer();
    });
    mainf_.VrClock1.observe([self] {
        if (self) self->followClock();
    });
    // Takes up the state the models already hold. followForm only queues its work, so the window
    // appears once the event loop runs.
    followTimer();
    followClock();
    followForm();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // Joins the thread while the window still exists, because the thread posts its calls to this
    // object and may be blocked in one; stop() delivers that call itself.
    clock_->stop();
}

bool MainWindow::clockRunning() const { return clock_->running(); }

void MainWindow::build() {
    setWindowTitle(qs(mainf_.form.Caption));
    setWindowIcon(programIcon());
    setFixedSize(controls::Form::ClientWidth, controls::Form::ClientHeight);
    setFont(uiFont(13));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));  // the button face
    setPalette(pal);
    setAutoFillBackground(true);

    // The window has no system frame, so this strip carries the caption and the labels that
    // minimize and exit. The labels are its children, and their positions count from its corner.
    auto* panel = new TitleStrip(QString::fromUtf8(kPanelCaption), this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, controls::Form::ClientWidth, kPanelHeight);
    auto titleLabel = [panel](controls::Label& model, std::function<void()> onClick) {
        auto* l = new ClickLabel(qs(model.Caption), panel, std::move(onClick));
        l->setObjectName(qs(model.Name));
        const auto& g = model.geometry;
        l->setGeometry(g.left, g.top, g.width, g.height);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(uiFont(19, true));
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(lp);
        l->setCursor(Qt::PointingHandCursor);
    };
    titleLabel(mainf_.최소화, [this] { mainf_.최소화Click(&mainf_.최소화); });
    titleLabel(mainf_.종료, [this] { mainf_.종료Click(&mainf_.종료); });

    for (controls::Label* l : {&mainf_.Label1, &mainf_.Label2, &mainf_.Label3, &mainf_.Label4, &mainf_.Label5})
        labelView(*l, this);

    comboView(mainf_.cbx_database, this, [this] { mainf_.cbx_databaseClick(&mainf_.cbx_database); });
    hiddenEditView(mainf_.txt_serverip, this);
    comboView(mainf_.cbx_backupr, this);
    buttonView(mainf_.지금백업, this, [this] { mainf_.지금백업Click(&mainf_.지금백업); });
    driveView(mainf_.cbx_backdrive, this);
    buttonView(mainf_.설정저장, this, [this] { mainf_.설정저장Click(&mainf_.설정저장); });
    checkView(mainf_.자동트레이, this, [this] { mainf_.자동트레이Click(&mainf_.자동트레이); });
    checkView(mainf_.chk_free_time, this);
    memoView(mainf_.Memo1, this);
    buttonView(mainf_.복원실행, this, [this] { mainf_.복원실행Click(&mainf_.복원실행); });

    // Drawn over the middle of Label4 and Label5.
    (new BusyRing(mainf_.AdvCircularProgress1, this))->raise();

    // Comes last because it finds the views by object name, and they must exist by then.
    setTabOrder();
}

void MainWindow::setTabOrder() {
    std::vector<std::pair<int, QWidget*>> stops;
    const controls::Control* models[] = {&mainf_.cbx_database, &mainf_.txt_serverip, &mainf_.cbx_backupr,
                                         &mainf_.지금백업,     &mainf_.cbx_backdrive, &mainf_.설정저장,
                                         &mainf_.자동트레이,   &mainf_.chk_free_time, &mainf_.Memo1,
                                         &mainf_.복원실행};
    // A model whose view is not found is left out, and the chain closes over the gap.
    for (const auto* m : models)
        if (auto* w = findChild<QWidget*>(qs(m->Name))) stops.emplace_back(m->TabOrder, w);
    // Panel1 holds place 6 but takes no focus.
    if (auto* panel = findChild<QWidget*>(QStringLiteral("Panel1"))) {
        panel->setFocusPolicy(Qt::NoFocus);
        stops.emplace_back(kPanelTabOrder, panel);
    }
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Links neighbours pairwise: stops A, B, C become A to B, then B to C. The stable sort above
    // keeps equal places in the order of the array.
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1].second, stops[i].second);
}

bool MainWindow::trayAvailable() const {
    // A supplied function takes precedence over the system's answer. It is asked at each pass of
    // applyForm that needs it, so a tray that turns up later counts from the next pass.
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
    // Cleared before the work, so that a model change made during this pass queues another one
    // instead of being lost.
    followPending_ = false;
    // setWindowState reports to changeEvent before it returns; the flag keeps such changes from
    // being taken for the user's. It is reset on each way out, the early return included.
    const QScopedValueRollback<bool> guard(applying_, true);
    const auto& form = mainf_.form;
    // With the form hidden and the tray icon on, a desktop with a tray hides the window, and one
    // without keeps it minimized on the taskbar.
    const bool onTaskbar = !form.Visible() && mainf_.TrayIcon1.Visible() && !trayAvailable();
    keptOnTaskbar_ = onTaskbar;
    if (!form.Visible() && !onTaskbar) {
        if (isVisible()) hide();
        return;
    }
    const bool first = !shownOnce_;
    if (first) {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred once, at the first showing; later passes leave the window where the user put it.
        // A window 600 wide in a work area 1920 wide starts 660 from its left edge.
        move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
    }
    Qt::WindowStates state = windowState();
    state.setFlag(Qt::WindowMinimized, onTaskbar || form.windowState() == controls::WindowState::wsMinimized);
    // Set before show(), so a window that is to start minimized does not first appear at full
    // size.
    if (state != windowState()) setWindowState(state);
    if (!isVisible()) show();
    if (first) {
        shownOnce_ = true;
        if (auto* w = findChild<QWidget*>(qs(mainf_.cbx_backupr.Name))) w->setFocus(Qt::OtherFocusReason);
        activateWindow();
    }
}

void MainWindow::followTimer() {
    const auto& t = mainf_.Timer1;
    if (!t.Enabled()) {
        timer1_.stop();
    } else if (!timer1_.isActive() || timer1_.interval() != t.Interval) {
        timer1_.start(t.Interval);
    }
}

void MainWindow::followClock() {
    // Only starts the thread; a clock that is switched off is handled by the test in the reading.
    if (mainf_.VrClock1.Active() && !clock_->running()) clock_->start();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ending_) {  // the loop is ending and Qt closes what is still open
        event->accept();
        return;
    }
    // Every close request of the system goes to the close query, which never refuses; the
    // handler hides the window and ends the loop itself.
    event->ignore();
    mainf_.Close();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || applying_ || !keptOnTaskbar_) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Only the step from minimized to not minimized counts. The flag is cleared before the handler
    // runs, so a further state change cannot call it twice.
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
        // The user brought back from the taskbar what stands for the tray icon: as a double-click.
        keptOnTaskbar_ = false;
        mainf_.TrayIcon1DblClick(&mainf_.TrayIcon1);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application sees the events of its other objects too, hence the test of
    // watched. It runs before the application handles Quit, so ending_ is set by the time
    // closeEvent is asked, and the event itself passes on.
    if (watched == qApp && event->type() == QEvent::Quit) ending_ = true;
    return QWidget::eventFilter(watched, event);
}

} // namespace view
