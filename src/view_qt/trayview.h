#pragma once
// The tray icon, following the tray icon model: shown while the model is visible, with the health
// state's icon, the model's tool tip, and each balloon the model shows while the icon stands. A
// double-click with any mouse button goes to the model. A right single click opens the model's
// menu at the pointer once the double-click interval has passed without a second right press;
// other single clicks do nothing.
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QTimer>

#include "controls/controls.h"

namespace view_qt {

class TrayView : public QObject {
public:
    explicit TrayView(controls::TrayIcon& model, QObject* parent = nullptr);
    ~TrayView() override;
    QSystemTrayIcon& icon() { return icon_; }
    // The state whose icon is shown, and the balloons handed to the system.
    controls::HealthState shownState() const { return shownState_; }
    int balloonsDrawn() const { return balloonsDrawn_; }
    const controls::Balloon& lastBalloonDrawn() const { return lastBalloon_; }

    // Qt reports a double-click as such for the left button only. Elsewhere each press of the
    // right or middle button comes as its own activation: two of them within the double-click
    // interval count as a double-click too.
    void activation(QSystemTrayIcon::ActivationReason reason);

    // A right press is waiting for the double-click interval to pass before the menu opens.
    bool menuPending() const { return menuTimer_.isActive(); }
    int menuDelayMs() const { return menuTimer_.interval(); }
    // What the wait's end runs: the menu, built from the model's items, at the pointer.
    void openMenu(const QPoint& at);
    // The menu last opened (null before the first).
    QMenu* shownMenu() const { return menu_.get(); }
    // After the model has taken an item chosen in the menu (its id); may be empty.
    std::function<void(int id)> onMenuChosen;

protected:
    // The X11 tray widget turns the second press of a right or middle double-click into a
    // double-click event that it drops: catch it on its way.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void doubleClick();

    controls::TrayIcon& model_;
    controls::HealthState shownState_ = controls::HealthState::None;
    QSystemTrayIcon icon_;
    int balloonsSeen_ = 0;
    int balloonsDrawn_ = 0;
    controls::Balloon lastBalloon_;
    QSystemTrayIcon::ActivationReason lastReason_ = QSystemTrayIcon::Unknown;
    QElapsedTimer lastPress_;
    QTimer menuTimer_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace view_qt
