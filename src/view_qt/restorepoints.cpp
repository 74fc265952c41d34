#include "view_qt/restorepoints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>

#include "view_qt/controlviews.h"
#include "view_qt/look.h"

namespace view_qt {

namespace {

void place(QWidget* w, const controls::Control& m) {
    w->setObjectName(qs(m.name));
    const auto& g = m.geometry;
    w->setGeometry(g.left, g.top, g.width, g.height);
}

// Runs apply now and on every change of the model, while the widget lives; a change made from
// code redraws with the widget's signals blocked, so nothing goes back to the model for it.
template <class W, class Apply>
void follow(W* w, controls::Control& m, Apply apply) {
    auto draw = [guard = QPointer<W>(w), &m, apply] {
        if (!guard) return;  // the window is gone; the model outlives it
        const QSignalBlocker block(guard.data());
        guard->setVisible(m.visible());
        guard->setEnabled(m.enabled());
        apply(guard.data());
    };
    draw();
    m.observe(draw);
}

} // namespace

RestorePointsWindow::RestorePointsWindow(RestorePointsControls& controls)
    : QWidget(nullptr, Qt::Window), controls_(controls) {
    build();
    qApp->installEventFilter(this);
    const QPointer<RestorePointsWindow> self(this);
    controls_.window.observe([self] {
        if (self) self->followWindow();
    });
    followWindow();
}

RestorePointsWindow::~RestorePointsWindow() { qApp->removeEventFilter(this); }

void RestorePointsWindow::build() {
    setWindowTitle(qs(controls_.window.caption));
    setWindowIcon(programIcon());
    setFixedSize(RestorePointsControls::kClientWidth, RestorePointsControls::kClientHeight);
    setFont(uiFont(13));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));  // the button face, as the main window
    setPalette(pal);
    setAutoFillBackground(true);

    QLabel* heading = labelView(controls_.heading, this);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    listView(controls_.pointsList);
    textView(controls_.whereText);
    textView(controls_.stageText);
    progressView(controls_.progress);
    for (controls::Button* b : {&controls_.restoreButton, &controls_.swapButton, &controls_.cancelButton, &controls_.closeButton})
        buttonView(*b, this);
    chainTabOrder(*this, controls_.tabStops());
}

QListWidget* RestorePointsWindow::listView(controls::ListBox& model) {
    auto* w = new QListWidget(this);
    place(w, model);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selection moves by the user only here (a click, the arrow keys): redraws block it. Not
    // the current row, which the list also sets by itself when it takes the focus.
    QObject::connect(w, &QListWidget::itemSelectionChanged, w, [w, &model] {
        const QList<QListWidgetItem*> chosen = w->selectedItems();
        model.choose(chosen.isEmpty() ? -1 : w->row(chosen.front()));
    });
    follow(w, model, [&model](QListWidget* list) {
        QStringList rows;
        for (const auto& item : model.items()) rows << qs(item);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
        if (shown != rows) {
            list->clear();
            list->addItems(rows);
        }
        if (model.selected() < 0)
            list->clearSelection();
        else
            list->setCurrentRow(model.selected());
    });
    return w;
}

QWidget* RestorePointsWindow::textView(controls::Text& model) {
    auto* w = new QLabel(this);
    place(w, model);
    w->setTextFormat(Qt::PlainText);  // file names and the engine's lines, never markup
    w->setWordWrap(true);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    follow(w, model, [&model](QLabel* label) { label->setText(qs(model.text())); });
    return w;
}

QProgressBar* RestorePointsWindow::progressView(controls::ProgressBar& model) {
    auto* w = new QProgressBar(this);
    place(w, model);
    w->setTextVisible(false);
    follow(w, model, [&model](QProgressBar* bar) {
        if (model.total() == 0) {
            bar->setRange(0, 0);  // moving without a measure
            return;
        }
        bar->setRange(0, 100);
        bar->setValue(static_cast<int>(static_cast<long double>(model.done()) * 100 / static_cast<long double>(model.total())));
    });
    return w;
}

void RestorePointsWindow::followWindow() {
    // A handler may move the window in steps (its state, then its visibility): draw the state it
    // ends in, once, when the loop next runs.
    if (followPending_) return;
    followPending_ = true;
    QMetaObject::invokeMethod(this, [this] { applyWindow(); }, Qt::QueuedConnection);
}

void RestorePointsWindow::applyWindow() {
    followPending_ = false;
    const QScopedValueRollback<bool> guard(applying_, true);
    const auto& model = controls_.window;
    if (!model.visible()) {
        if (isVisible()) hide();
        return;
    }
    if (!shownOnce_) {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        move(work.x() + (work.width() - width()) / 2, work.y() + (work.height() - height()) / 2);
    }
    const bool minimized = model.windowState() == controls::WindowState::Minimized;
    Qt::WindowStates state = windowState();
    state.setFlag(Qt::WindowMinimized, minimized);
    if (state != windowState()) setWindowState(state);
    const bool appearing = !isVisible();
    if (appearing) show();
    if (!shownOnce_) {
        shownOnce_ = true;
        if (auto* list = findChild<QWidget*>(qs(controls_.pointsList.name))) list->setFocus(Qt::OtherFocusReason);
    }
    // Opened from the tray, most often while the main window is hidden: in front, and the keys go
    // to it.
    if (!minimized) {
        raise();
        activateWindow();
    }
}

void RestorePointsWindow::closeEvent(QCloseEvent* event) {
    if (ending_) {  // the loop is ending and Qt closes what is still open
        event->accept();
        return;
    }
    // The user's close (the frame's button, Alt+F4) is a request: the handler hides the window.
    event->ignore();
    controls_.window.requestClose();
}

void RestorePointsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        controls_.window.requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RestorePointsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || applying_) return;
    // The user minimized the window or brought it back: the model follows, so that the menu's
    // opening it again brings it back from the taskbar.
    if (controls_.window.visible())
        controls_.window.setWindowState(windowState() & Qt::WindowMinimized ? controls::WindowState::Minimized
                                                                             : controls::WindowState::Normal);
}

bool RestorePointsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) ending_ = true;
    return QWidget::eventFilter(watched, event);
}

} // namespace view_qt
