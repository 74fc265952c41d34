#pragma once
// The main window on Win32: a thin view over the window's control models. It lays the native
// controls out from the models, paints what has no control of its own (the title strip with "_"
// and "X", the labels, the busy ring over them), follows every model change, and hands the
// user's input to the models. It runs the message loop the program lives in.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/window_controls.h"
#include "view_win/handles.h"

struct _NOTIFYICONDATAW;

namespace view_win {

class NativeControl;
class TrayIcon;
class RestorePointsWindow;
using NotifyIconCall = std::function<bool(unsigned long message, _NOTIFYICONDATAW& data)>;
using TrackMenuCall = std::function<int(Hmenu menu, unsigned flags, int x, int y, Hwnd owner)>;

class MainWindow {
public:
    struct Options {
        // The clock's period (the tests shorten it).
        std::chrono::milliseconds clockPeriod{1000};
        // The shell's Shell_NotifyIconW by default (the tests stand in for it).
        NotifyIconCall notifyIcon;
        // TrackPopupMenuEx for the tray icon's menu by default (the tests choose for the user).
        TrackMenuCall trackMenu;
        // The dots per inch the window starts at; 0: its monitor's (the tests choose one).
        int dpi = 0;
    };

    explicit MainWindow(WindowControls& controls);
    MainWindow(WindowControls& controls, Options options);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    Hwnd handle() const;

    // Runs the message loop until the window's close ends it (WM_QUIT). A set terminationEvent
    // (may be null) is a close request of the system: `onTermination` runs for it when the loop
    // next waits, so a run in progress finishes first. The event is a HANDLE, which windows.h
    // makes a plain void* (there is no handle struct to declare), as platform hands it out.
    void run(void* terminationEvent, const std::function<void()>& onTermination);
    // Handles once all the messages that are waiting (the shell's processMessages).
    void processWaiting();

    // The hourglass while depth > 0 (the shell counts the nesting).
    void setWaitCursor(int depth);
    int waitCursorDepth() const;
    // Brings the window to the foreground once it is drawn (queued behind the window's redrawing).
    void bringToFront();
    // The window a box opened now belongs to: the main window while it is shown, else the restore
    // window while that is shown; none when both are hidden (the box then stands on its own).
    Hwnd boxOwner() const;
    // Runs task on the window's thread when its loop (or a box's) next takes messages, in the
    // order posted (the shell's post). Safe from any thread; dropped with the window.
    void post(std::function<void()> task);

    // For tests: the control drawn for a model (by its object name), the tray icon, the clock.
    NativeControl* control(const std::string& modelName) const;
    TrayIcon& tray() const;
    RestorePointsWindow& restorePoints() const;
    bool clockRunning() const;
    bool startInTrayTimerRunning() const;
    bool busyRingAnimating() const;
    // Hidden to a tray that has not taken the icon yet: the window waits minimized on the taskbar.
    bool keptOnTaskbar() const;
    int dpi() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace view_win
