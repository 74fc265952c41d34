#pragma once
// The tray icon through Shell_NotifyIconW, following the tray icon model: in the notification
// area while the model is visible, with the health state's icon, the model's tool tip, and each
// balloon the model shows while the icon stands. A double-click with any mouse button, and the
// keyboard's Enter or Space on the selected icon, go to the model; a left single click does
// nothing.
//
// The right button's single click opens the model's menu at the pointer, once the system's
// double-click interval has passed without a second press (a timer on the owner): a right
// double-click stays a double-click and opens no menu. The keyboard's menu key or Shift+F10 on the
// selected icon (the shell's WM_CONTEXTMENU) opens it at once, at the icon. The menu is built from
// the model each time it opens, its disabled items grayed; the item chosen goes to the model.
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
// A call of TrackPopupMenuEx (the tests stand in for the user): the menu, the flags (TPM_...), the
// point in screen coordinates, the owner; the id of the item chosen, 0 for none.
using TrackMenuCall = std::function<int(Hmenu menu, unsigned flags, int x, int y, Hwnd owner)>;

class TrayIcon {
public:
    // How long the shell is given between two asks for the icon.
    static constexpr unsigned kRetryMs = 2000;

    // owner: the window to which the shell sends `callbackMessage` for the icon; its procedure hands
    // the notification's event (the low word of lParam) and its wParam to onNotification.
    // `retryTimer` is the owner's timer for asking again, whose WM_TIMER its procedure hands to
    // onRetryTimer; `menuTimer` the one that waits out the double-click interval, handed to
    // onMenuTimer.
    TrayIcon(controls::TrayIcon& model, Hwnd owner, unsigned callbackMessage, std::uintptr_t retryTimer,
             std::uintptr_t menuTimer, NotifyIconCall notify = {}, TrackMenuCall track = {});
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
    // After the model has taken an item chosen in the menu (its id).
    std::function<void(int id)> onMenuChosen;

    // wParam: with the version 4 shell, the screen point of the event (the pointer's, or the
    // icon's for the keyboard); otherwise the icon's id, and the pointer is asked for.
    void onNotification(unsigned event, std::uintptr_t wParam = 0);
    // The taskbar was made anew (Explorer restarted, or it came up after us): the icon, when it
    // should be there, is added again.
    void onTaskbarCreated();
    void onRetryTimer();
    void onMenuTimer();

    // A right click waits for the double-click interval to pass before its menu opens.
    bool menuPending() const { return menuPending_; }
    // The menu stands (its modal loop runs).
    bool menuOpen() const { return menuOpen_; }

private:
    void follow();
    void add();
    void remove();
    void modify(unsigned flags);
    void showBalloon(const controls::Balloon& balloon);
    void setShown(bool shown);
    void setRetrying(bool on);
    void waitForMenu(int x, int y);
    void cancelMenu();
    void openMenu(int x, int y);

    controls::TrayIcon& model_;
    Hwnd owner_;
    unsigned callbackMessage_;
    std::uintptr_t retryTimer_;
    std::uintptr_t menuTimer_;
    NotifyIconCall notify_;
    TrackMenuCall track_;
    bool retrying_ = false;
    bool version4_ = false;  // the shell took NOTIFYICON_VERSION_4
    // The right button: a click's menu waits for the double-click interval, at this point; the
    // release that ends a double-click opens none; the shell's WM_CONTEXTMENU that follows a
    // press is the mouse's, not the keyboard's.
    bool menuPending_ = false;
    int menuX_ = 0, menuY_ = 0;
    bool releaseOfDouble_ = false;
    bool contextMenuOfPress_ = false;
    bool menuOpen_ = false;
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
