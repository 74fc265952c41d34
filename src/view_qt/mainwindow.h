#pragma once
// The main window: a thin view over the window's control models. It lays the widgets out from
// the models, follows every model change, and hands the user's input to the models.
#include <chrono>
#include <functional>
#include <memory>

#include <QTimer>
#include <QWidget>

#include "core/window_controls.h"

namespace view_qt {

class BusyRing;
class ClockThread;
class RestorePointsWindow;
class TrayView;

class MainWindow : public QWidget {
public:
    struct Options {
        // Whether the desktop has a tray to hide to; Qt's answer when not set.
        std::function<bool()> trayAvailable;
        // The clock's period (the tests shorten it).
        std::chrono::milliseconds clockPeriod{1000};
    };

    explicit MainWindow(WindowControls& controls);
    MainWindow(WindowControls& controls, Options options);
    ~MainWindow() override;

    TrayView& tray() { return *tray_; }
    RestorePointsWindow& restorePoints() { return *restorePoints_; }
    QTimer& startInTrayTimer() { return startInTrayTimer_; }
    bool clockRunning() const;

    // Where the window goes when the form model is hidden to the tray but the desktop has no tray:
    // it stays on the taskbar, minimized, so the user can get it back.
    bool keptOnTaskbar() const { return keptOnTaskbar_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void followForm();  // asks for a redraw of the window's state on the next pass of the loop
    void applyForm();
    void followTimer();
    void followClock();
    bool trayAvailable() const;

    WindowControls& controls_;
    Options options_;
    std::unique_ptr<TrayView> tray_;
    std::unique_ptr<RestorePointsWindow> restorePoints_;  // a window of its own, not a child
    std::unique_ptr<ClockThread> clock_;
    QTimer startInTrayTimer_;
    bool followPending_ = false;
    bool shownOnce_ = false;
    bool keptOnTaskbar_ = false;
    bool applying_ = false;
    bool ending_ = false;
};

} // namespace view_qt
