#pragma once
// The tray icon through Shell_NotifyIconW, following the tray icon model: in the notification
// area while the model is visible, with the health state's icon, the model's tool tip, and each
// balloon the model shows while the icon stands. A double-click with any mouse button goes to the
// model; single clicks do nothing and there is no menu.
#include <memory>
#include <string>

#include "controls/controls.h"
#include "view_win/gdi.h"

namespace view_win {

class TrayIcon {
public:
    // owner: the window to which the shell sends `callbackMessage` for the icon; its procedure hands
    // the notification's mouse message (the low word of lParam) to onNotification.
    TrayIcon(controls::TrayIcon& model, Hwnd owner, unsigned callbackMessage);
    ~TrayIcon();  // takes the icon out of the notification area
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The icon stands in the notification area (the shell took it).
    bool shown() const { return shown_; }
    // What the icon shows: the state whose image it carries, its tool tip, the balloons handed to
    // the shell.
    controls::HealthState shownState() const { return state_; }
    const std::wstring& toolTip() const { return tip_; }
    int balloonsDrawn() const { return balloonsDrawn_; }
    const controls::Balloon& lastBalloonDrawn() const { return lastBalloon_; }

    void onNotification(unsigned mouseMessage);
    // The taskbar was made anew (Explorer restarted, or it came up after us): the icon, when it
    // should be there, is added again.
    void onTaskbarCreated();

private:
    void follow();
    bool add();
    void remove();
    void modify(unsigned flags);
    void showBalloon(const controls::Balloon& balloon);

    controls::TrayIcon& model_;
    Hwnd owner_;
    unsigned callbackMessage_;
    controls::HealthState state_;
    gdi::Icon icon_;  // of state_
    std::wstring tip_;
    bool shown_ = false;
    int balloonsSeen_ = 0;
    int balloonsDrawn_ = 0;
    controls::Balloon lastBalloon_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A tool tip within the notification area's limit of `room` characters: whole lines while they
// fit; the first line that does not is cut and ends in "…"; the rest is left out.
std::wstring fitToolTip(const std::wstring& tip, std::size_t room);

} // namespace view_win
