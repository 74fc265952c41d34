#include "view_qt/trayview.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "view_qt/controlviews.h"
#include "view_qt/look.h"

namespace view_qt {

TrayView::TrayView(controls::TrayIcon& model, QObject* parent) : QObject(parent), model_(model) {
    shownState_ = model.healthState();
    icon_.setIcon(trayIconImage(shownState_));
    icon_.setToolTip(qs(model.toolTip()));
    balloonsSeen_ = model.balloonsShown();
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayView::activation);
    menuTimer_.setSingleShot(true);
    connect(&menuTimer_, &QTimer::timeout, this, [this] { openMenu(QCursor::pos()); });
    qApp->installEventFilter(this);
    model.observe([guard = QPointer<TrayView>(this)] {
        if (guard) guard->follow();
    });
    follow();
}

TrayView::~TrayView() { qApp->removeEventFilter(this); }

void TrayView::follow() {
    if (model_.visible() != icon_.isVisible()) icon_.setVisible(model_.visible());
    if (model_.healthState() != shownState_) {
        shownState_ = model_.healthState();
        icon_.setIcon(trayIconImage(shownState_));
    }
    const QString tip = qs(model_.toolTip());
    if (tip != icon_.toolTip()) icon_.setToolTip(tip);
    for (const controls::Balloon& b : model_.balloonsAfter(balloonsSeen_)) {
        balloonsSeen_ = b.serial;
        if (!icon_.isVisible()) continue;
        icon_.showMessage(qs(b.title), qs(b.text),
                          b.kind == controls::Balloon::Kind::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                          model_.kBalloonTimeoutMs);
        ++balloonsDrawn_;
        lastBalloon_ = b;
    }
}

void TrayView::openMenu(const QPoint& at) {
    menuTimer_.stop();
    if (!icon_.isVisible()) return;
    // Built anew each time from the model's items; the one before goes (closed, if still open).
    menu_ = std::make_unique<QMenu>();
    for (const controls::TrayMenuItem& item : model_.menu()) {
        if (item.id == 0 && item.text.empty()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(qs(item.text));
        action->setEnabled(item.enabled);
        // After the menu has closed: the item may open a modal picker.
        connect(action, &QAction::triggered, this, [this, id = item.id] {
            QMetaObject::invokeMethod(
                this,
                [this, id] {
                    model_.chooseMenuItem(id);
                    if (onMenuChosen) onMenuChosen(id);
                },
                Qt::QueuedConnection);
        });
    }
    menu_->popup(at);
}

void TrayView::doubleClick() {
    menuTimer_.stop();  // a right double-click brings the window back, without the menu
    lastReason_ = QSystemTrayIcon::Unknown;
    // Run once the click has been delivered: the handler removes the icon, and with it the tray
    // widget that is delivering the click.
    QMetaObject::invokeMethod(
        this,
        [this] { model_.doubleClick(); },
        Qt::QueuedConnection);
}

void TrayView::activation(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        doubleClick();
        return;
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
        if (reason != QSystemTrayIcon::Context) menuTimer_.stop();
        if (lastReason_ == reason && lastPress_.isValid() &&
            lastPress_.elapsed() <= QApplication::doubleClickInterval()) {
            doubleClick();
            return;
        }
        lastReason_ = reason;
        lastPress_.start();
        // The menu waits to see whether a second right press makes this a double-click.
        if (reason == QSystemTrayIcon::Context) menuTimer_.start(QApplication::doubleClickInterval());
        return;
    default:
        menuTimer_.stop();  // another button after a right press: no menu
        lastReason_ = reason;  // a single left click: nothing, and no pair with an earlier press
        lastPress_.start();
        return;
    }
}

bool TrayView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && icon_.isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->isWindow() && w->objectName() == QLatin1String("QSystemTrayIconSys")) {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::RightButton || button == Qt::MiddleButton) {
                doubleClick();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace view_qt
