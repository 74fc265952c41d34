#pragma once
// The tray icon through Shell_NotifyIconW, following the tray icon model: in the notification
// area while the model is visible, with the health state's icon, the model's tool tip, and each
// balloon the model shows while the icon stands. A double-click with any mouse button, and the
// keyboard's Enter or Space on the selected icon, go to the model; single clicks do nothing and
// there is no menu.
//
// The icon is always reachable: a shell that refuses it (at a busy logon Shell_NotifyIconW can
// time out, and say no while it did add the icon) is asked again every few seconds until it has
// it; an icon it already holds (from before a TaskbarCreated broadcast, or the add it said no to)
// counts as shown; a notification from the shell proves the icon stands. Until the shell has the
// icon the window that hides to the tray stays on the taskbar (`onShownChanged` tells it when).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/controls.h"
#include "view_win/gdi.h"

struct _NOTIFYICONDATAW;

namespace view_win {

// A call of Shell_NotifyIconW (the tests stand in for the shell): the message (NIM_ADD, ...) and
// the icon's data; true when the shell did it.
using NotifyIconCall = std::function<bool(unsigned long message, _NOTIFYICONDATAW& data)>;

class TrayIcon {
public:
    // How long the shell is given between two asks for the icon.
    static constexpr unsigned kRetryMs = 2000;

    // owner: the window to which the shell sends `callbackMessage` for the icon; its procedure hands
    // the notification's event (the low word of lParam) to onNotification. `retryTimer` is the
    // owner's timer for asking again, whose WM_TIMER its procedure hands to onRetryTimer.
    TrayIcon(controls::TrayIcon& model, Hwnd owner, unsigned callbackMessage, std::uintptr_t retryTimer,
             NotifyIconCall notify = {});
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

    // The shell's icon is being asked for again (it has not taken it yet).
    bool retrying() const { return retrying_; }
    // Runs when shown() changes (set by the owner; may be empty).
    std::function<void()> onShownChanged;

    void onNotification(unsigned event);
    // The taskbar was made anew (Explorer restarted, or it came up after us): the icon, when it
    // should be there, is added again.
    void onTaskbarCreated();
    void onRetryTimer();

private:
    void follow();
    void add();
    void remove();
    void modify(unsigned flags);
    void showBalloon(const controls::Balloon& balloon);
    void setShown(bool shown);
    void setRetrying(bool on);

    controls::TrayIcon& model_;
    Hwnd owner_;
    unsigned callbackMessage_;
    std::uintptr_t retryTimer_;
    NotifyIconCall notify_;
    bool retrying_ = false;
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
