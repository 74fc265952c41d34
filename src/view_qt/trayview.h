#pragma once
// The tray icon, following the tray icon model: shown while the model is visible, with a balloon
// for every one the model shows. It follows the health model too: the state's icon, its tool tip
// (the hint and what is known of the backups) and a warning balloon for each failure it tells of.
// A double-click with any mouse button runs the double-click handler; single clicks do nothing
// and there is no menu.
#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QSystemTrayIcon>

#include "controls/controls.h"
#include "controls/tray_health.h"

namespace view_qt {

class TrayView : public QObject {
public:
    TrayView(controls::TrayIcon& model, controls::TrayHealth& health, std::function<void()> onDoubleClick,
             QObject* parent = nullptr);
    ~TrayView() override;
    QSystemTrayIcon& icon() { return icon_; }
    // The state whose icon is shown.
    controls::HealthState shownState() const { return shownState_; }

    // Qt reports a double-click as such for the left button only. Elsewhere each press of the
    // right or middle button comes as its own activation: two of them within the double-click
    // interval count as a double-click too.
    void activation(QSystemTrayIcon::ActivationReason reason);

protected:
    // The X11 tray widget turns the second press of a right or middle double-click into a
    // double-click event that it drops: catch it on its way.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void followHealth();
    void doubleClick();

    controls::TrayIcon& model_;
    controls::TrayHealth& health_;
    controls::HealthState shownState_ = controls::HealthState::None;
    int failureBalloonsSeen_ = 0;
    std::function<void()> onDoubleClick_;
    QSystemTrayIcon icon_;
    int balloonsSeen_ = 0;
    QSystemTrayIcon::ActivationReason lastReason_ = QSystemTrayIcon::Unknown;
    QElapsedTimer lastPress_;
};

} // namespace view_qt
