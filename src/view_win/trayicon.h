#pragma once
// The tray icon through Shell_NotifyIconW, following the tray icon model: in the notification
// area while the model is visible, with its hint as tool tip and a balloon for every one the model
// shows. A double-click with any mouse button runs the double-click handler; single clicks do
// nothing and there is no menu.
#include <functional>
#include <memory>

#include "controls/controls.h"

namespace view_win {

class TrayIcon {
public:
    // owner: the HWND to which the shell sends `callbackMessage` for the icon; its procedure hands
    // the notification's mouse message (the low word of lParam) to onNotification.
    TrayIcon(controls::TrayIcon& model, void* owner, unsigned callbackMessage, std::function<void()> onDoubleClick);
    ~TrayIcon();  // takes the icon out of the notification area
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The icon stands in the notification area (the shell took it).
    bool shown() const { return shown_; }
    int balloonsShown() const { return balloonsDrawn_; }

    void onNotification(unsigned mouseMessage);
    // The taskbar was made anew (Explorer restarted, or it came up after us): the icon, when it
    // should be there, is added again.
    void onTaskbarCreated();

private:
    void follow();
    bool add();
    void remove();
    void showBalloon();

    controls::TrayIcon& model_;
    void* owner_;
    unsigned callbackMessage_;
    std::function<void()> onDoubleClick_;
    void* icon_ = nullptr;  // HICON
    bool shown_ = false;
    int balloonsSeen_ = 0;
    int balloonsDrawn_ = 0;
    std::shared_ptr<bool> alive_;
};

} // namespace view_win
