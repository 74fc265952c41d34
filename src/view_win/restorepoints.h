#pragma once
// The restore window on Win32: a top-level window of its own (its own taskbar button, the
// program's icons, a caption and a frame of the system's), a thin view over the restore window's
// models: the restore points in a list, where they are, the stage of the work and its progress,
// and the buttons. Shown and hidden as its model says; its close (the frame's X, Alt+F4, Escape)
// is a request to the model, never a destroy of its own. Laid out at its DPI as the main window
// is, and laid out again when the DPI changes.
#include <memory>
#include <string>

#include "core/window_controls.h"
#include "view_win/handles.h"

struct tagMSG;

namespace view_win {

class NativeControl;

class RestorePointsWindow {
public:
    // dpi: the dots per inch it starts at; 0: its monitor's (the tests choose one).
    explicit RestorePointsWindow(RestorePointsControls& controls, int dpi = 0);
    ~RestorePointsWindow();
    RestorePointsWindow(const RestorePointsWindow&) = delete;
    RestorePointsWindow& operator=(const RestorePointsWindow&) = delete;

    Hwnd handle() const;
    // The dialog keys (Tab, the arrows, Enter, Escape) of a message for this window or one of its
    // controls: true when it was one and has been handled.
    bool dialogMessage(tagMSG& msg);
    // Brought to the front, from behind other windows or from the taskbar, when it stands.
    void bringToFront();

    // For tests: the control drawn for a model (by its object name), and the window's DPI.
    NativeControl* control(const std::string& modelName) const;
    int dpi() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace view_win
