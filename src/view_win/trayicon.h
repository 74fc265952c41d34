#pragma once
// The tray icon through Shell_NotifyIconW, following the tray icon model: in the notification
// area while the model is visible, with a balloon for every one the model shows. It follows the
// health model too: the state's icon, its tool tip (the hint when there is none yet) and a warning
// balloon for each run that failed while the window was hidden. A double-click with any mouse
// button runs the double-click handler; single clicks do nothing and there is no menu.
#include <functional>
#include <memory>
#include <string>

#include "controls/controls.h"
#include "controls/tray_health.h"

namespace view_win {

class TrayIcon {
public:
    // owner: the HWND to which the shell sends `callbackMessage` for the icon; its procedure hands
    // the notification's mouse message (the low word of lParam) to onNotification.
    TrayIcon(controls::TrayIcon& model, controls::TrayHealth& health, void* owner, unsigned callbackMessage,
             std::function<void()> onDoubleClick);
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

    void onNotification(unsigned mouseMessage);
    // The taskbar was made anew (Explorer restarted, or it came up after us): the icon, when it
    // should be there, is added again.
    void onTaskbarCreated();

private:
    void follow();
    void followHealth();
    bool add();
    void remove();
    void modify(unsigned flags);
    void showBalloon(const std::string& title, const std::string& text, bool warning);

    controls::TrayIcon& model_;
    controls::TrayHealth& health_;
    void* owner_;
    unsigned callbackMessage_;
    std::function<void()> onDoubleClick_;
    controls::HealthState state_;
    void* icon_ = nullptr;  // HICON of state_
    std::wstring tip_;
    bool shown_ = false;
    int balloonsSeen_ = 0;
    int failureBalloonsSeen_ = 0;
    int balloonsDrawn_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A tool tip within the notification area's limit of `room` characters: whole lines while they
// fit; the first line that does not is cut and ends in "…"; the rest is left out.
std::wstring fitToolTip(const std::wstring& tip, std::size_t room);

} // namespace view_win
