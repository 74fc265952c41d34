#include "view_qt/trayview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "core/texts.h"
#include "view_qt/controlviews.h"
#include "view_qt/look.h"

namespace view_qt {

TrayView::TrayView(controls::TrayIcon& model, controls::TrayHealth& health, std::function<void()> onDoubleClick,
                   QObject* parent)
    : QObject(parent), model_(model), health_(health), onDoubleClick_(std::move(onDoubleClick)) {
    shownState_ = health.state();
    icon_.setIcon(trayIconImage(shownState_));
    icon_.setToolTip(qs(health.toolTip().empty() ? model.hint : health.toolTip()));
    balloonsSeen_ = model.balloonsShown();
    failureBalloonsSeen_ = health.failureBalloons();
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayView::activation);
    qApp->installEventFilter(this);
    model.observe([guard = QPointer<TrayView>(this)] {
        if (guard) guard->follow();
    });
    health.observe([guard = QPointer<TrayView>(this)] {
        if (guard) guard->followHealth();
    });
    follow();
}

TrayView::~TrayView() { qApp->removeEventFilter(this); }

void TrayView::follow() {
    if (model_.visible() != icon_.isVisible()) icon_.setVisible(model_.visible());
    if (model_.balloonsShown() != balloonsSeen_) {
        balloonsSeen_ = model_.balloonsShown();
        if (icon_.isVisible())
            icon_.showMessage(qs(model_.balloonTitle), qs(model_.balloonText), QSystemTrayIcon::Information,
                              model_.kBalloonTimeoutMs);
    }
}

void TrayView::followHealth() {
    if (health_.state() != shownState_) {
        shownState_ = health_.state();
        icon_.setIcon(trayIconImage(shownState_));
    }
    const QString tip = qs(health_.toolTip().empty() ? model_.hint : health_.toolTip());
    if (tip != icon_.toolTip()) icon_.setToolTip(tip);
    if (health_.failureBalloons() != failureBalloonsSeen_) {
        failureBalloonsSeen_ = health_.failureBalloons();
        if (icon_.isVisible())
            icon_.showMessage(qs(std::string(texts::kFailureBalloonTitle)), qs(health_.failureBalloonText()),
                              QSystemTrayIcon::Warning, model_.kBalloonTimeoutMs);
    }
}

void TrayView::doubleClick() {
    lastReason_ = QSystemTrayIcon::Unknown;
    // Run once the click has been delivered: the handler removes the icon, and with it the tray
    // widget that is delivering the click.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (onDoubleClick_) onDoubleClick_();
        },
        Qt::QueuedConnection);
}

void TrayView::activation(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        doubleClick();
        return;
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
        if (lastReason_ == reason && lastPress_.isValid() &&
            lastPress_.elapsed() <= QApplication::doubleClickInterval()) {
            doubleClick();
            return;
        }
        lastReason_ = reason;
        lastPress_.start();
        return;
    default:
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
