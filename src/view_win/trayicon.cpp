#include "view_win/trayicon.h"

#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/win_handles.h"
#include "view_win/look.h"

namespace view_win {

using platform::win::widen;

namespace {

constexpr UINT kIconId = 1;

template <std::size_t N>
void copyText(wchar_t (&to)[N], const std::wstring& text) {
    std::wcsncpy(to, text.c_str(), N - 1);
    to[N - 1] = L'\0';
}

NOTIFYICONDATAW iconData(HWND owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = kIconId;
    return data;
}

constexpr std::size_t kTipRoom = sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) - 1;

// The model's menu as a popup menu: its items in order, the disabled ones grayed.
gdi::Menu makeMenu(const std::vector<controls::TrayMenuItem>& items) {
    gdi::Menu menu(::CreatePopupMenu());
    if (!menu) return menu;
    for (const controls::TrayMenuItem& item : items) {
        if (item.id == 0 && item.text.empty()) {
            ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring text = widen(item.text);
        const UINT flags = static_cast<UINT>(MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED));
        ::AppendMenuW(menu.get(), flags, static_cast<UINT_PTR>(item.id), text.c_str());
    }
    return menu;
}

} // namespace

std::wstring fitToolTip(const std::wstring& tip, std::size_t room) {
    if (tip.size() <= room) return tip;
    std::wstring fitted;
    std::size_t from = 0;
    while (from < tip.size()) {
        const std::size_t end = std::min(tip.find(L'\n', from), tip.size());
        const std::wstring line = tip.substr(from, end - from);
        const std::size_t sep = fitted.empty() ? 0 : 1;
        if (fitted.size() + sep + line.size() > room) {
            // Room for a piece of it and the ellipsis, or nothing more.
            if (fitted.size() + sep + 2 <= room) {
                if (sep) fitted += L'\n';
                fitted += line.substr(0, room - fitted.size() - 1);
                fitted += L'\u2026';
            }
            break;
        }
        if (sep) fitted += L'\n';
        fitted += line;
        from = end + 1;
    }
    return fitted;
}

TrayIcon::TrayIcon(controls::TrayIcon& model, Hwnd owner, unsigned callbackMessage, std::uintptr_t retryTimer,
                   std::uintptr_t menuTimer, NotifyIconCall notify, TrackMenuCall track)
    : model_(model), owner_(owner), callbackMessage_(callbackMessage), retryTimer_(retryTimer), menuTimer_(menuTimer),
      notify_(std::move(notify)), track_(std::move(track)),
      state_(model.healthState()), icon_(makeTrayIcon(state_)), tip_(fitToolTip(widen(model.toolTip()), kTipRoom)),
      balloonsSeen_(model.balloonsShown()) {
    if (!notify_) notify_ = [](unsigned long message, NOTIFYICONDATAW& data) { return ::Shell_NotifyIconW(message, &data) != FALSE; };
    if (!track_)
        track_ = [](Hmenu menu, unsigned flags, int x, int y, Hwnd window) {
            return static_cast<int>(::TrackPopupMenuEx(menu, flags, x, y, window, nullptr));
        };
    // The model outlives the view.
    model.observe([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) follow();
    });
    follow();
}

TrayIcon::~TrayIcon() {
    alive_.reset();
    onShownChanged = nullptr;
    cancelMenu();
    remove();
}

void TrayIcon::add() {
    NOTIFYICONDATAW data = iconData(owner_);
    // With version 4 the shell shows the standard tool tip only when asked to (NIF_SHOWTIP).
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_.get();
    copyText(data.szTip, tip_);
    bool have = notify_(NIM_ADD, data);
    // A no from the shell may still have left it the icon (an add that timed out at a busy logon,
    // or the icon kept across a TaskbarCreated broadcast): an icon it can modify is there.
    if (!have) have = notify_(NIM_MODIFY, data);
    if (!have) {
        setRetrying(true);
        return;
    }
    setRetrying(false);
    // Keyboard selection (NIN_KEYSELECT) and the event in the low word of lParam, whatever the
    // shell; an older shell that refuses keeps the mouse messages there too.
    NOTIFYICONDATAW version = iconData(owner_);
    version.uVersion = NOTIFYICON_VERSION_4;
    version4_ = notify_(NIM_SETVERSION, version);
    setShown(true);
}

void TrayIcon::remove() {
    setRetrying(false);
    cancelMenu();
    if (!shown_) return;
    NOTIFYICONDATAW data = iconData(owner_);
    notify_(NIM_DELETE, data);
    setShown(false);
}

void TrayIcon::modify(unsigned flags) {
    if (!shown_) return;  // taken as it is at the next add
    NOTIFYICONDATAW data = iconData(owner_);
    data.uFlags = flags | NIF_SHOWTIP;
    data.hIcon = icon_.get();
    copyText(data.szTip, tip_);
    notify_(NIM_MODIFY, data);
}

void TrayIcon::showBalloon(const controls::Balloon& balloon) {
    NOTIFYICONDATAW data = iconData(owner_);
    data.uFlags = NIF_INFO | NIF_SHOWTIP;
    data.dwInfoFlags = balloon.kind == controls::Balloon::Kind::Warning ? NIIF_WARNING : NIIF_INFO;
    data.uTimeout = controls::TrayIcon::kBalloonTimeoutMs;  // the system may choose another time
    copyText(data.szInfoTitle, widen(balloon.title));
    copyText(data.szInfo, widen(balloon.text));
    if (!notify_(NIM_MODIFY, data)) return;
    ++balloonsDrawn_;
    lastBalloon_ = balloon;
}

void TrayIcon::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (onShownChanged) onShownChanged();
}

void TrayIcon::setRetrying(bool on) {
    if (on == retrying_) return;
    retrying_ = on;
    if (on)
        retrying_ = ::SetTimer(owner_, retryTimer_, kRetryMs, nullptr) != 0;
    else
        ::KillTimer(owner_, retryTimer_);
}

void TrayIcon::follow() {
    if (model_.visible() && !shown_ && !retrying_)
        add();
    else if (!model_.visible() && (shown_ || retrying_))
        remove();

    unsigned flags = 0;
    gdi::Icon old;  // given back once the shell has the new one (it keeps its own copy)
    if (model_.healthState() != state_) {
        old = std::move(icon_);
        state_ = model_.healthState();
        icon_ = makeTrayIcon(state_);
        flags |= NIF_ICON;
    }
    const std::wstring tip = fitToolTip(widen(model_.toolTip()), kTipRoom);
    if (tip != tip_) {
        tip_ = tip;
        flags |= NIF_TIP;
    }
    if (flags) modify(flags);
    old.reset();

    for (const controls::Balloon& b : model_.balloonsAfter(balloonsSeen_)) {
        balloonsSeen_ = b.serial;
        if (shown_) showBalloon(b);
    }
}

void TrayIcon::onNotification(unsigned event, std::uintptr_t wParam) {
    // Only an icon that stands is clicked: the shell has it, whatever it said when it was added.
    if (!shown_ && model_.visible()) {
        setRetrying(false);
        setShown(true);
    }
    // Where the event happened: the version 4 shell says; an older one leaves the pointer to ask.
    POINT at{};
    if (version4_) {
        at = {GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
    } else {
        ::GetCursorPos(&at);
    }
    switch (event) {
    case WM_RBUTTONDOWN:
        contextMenuOfPress_ = true;
        // A second press while the first click's menu waits: the two are a double-click (a shell
        // that passes the presses as they come, without WM_RBUTTONDBLCLK).
        if (!menuPending_) return;
        [[fallthrough]];
    case WM_RBUTTONDBLCLK:
        contextMenuOfPress_ = true;
        releaseOfDouble_ = true;
        cancelMenu();
        if (shown_) model_.doubleClick();
        return;
    case WM_RBUTTONUP:
        if (std::exchange(releaseOfDouble_, false)) return;
        waitForMenu(at.x, at.y);
        return;
    case WM_CONTEXTMENU:
        // The version 4 shell sends it after a right click too: that one's menu waits above.
        if (std::exchange(contextMenuOfPress_, false)) return;
        cancelMenu();  // the keyboard's menu key or Shift+F10 on the selected icon
        openMenu(at.x, at.y);
        return;
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case NIN_KEYSELECT:  // Enter or Space on the icon selected with the keyboard
        cancelMenu();
        if (shown_) model_.doubleClick();
        return;
    default:
        return;  // left and middle single clicks, the balloon's own notifications: nothing
    }
}

void TrayIcon::waitForMenu(int x, int y) {
    menuX_ = x;
    menuY_ = y;
    // SetTimer with the same id starts the wait over.
    menuPending_ = ::SetTimer(owner_, menuTimer_, ::GetDoubleClickTime(), nullptr) != 0;
}

void TrayIcon::cancelMenu() {
    if (!menuPending_) return;
    menuPending_ = false;
    ::KillTimer(owner_, menuTimer_);
}

void TrayIcon::onMenuTimer() {
    if (!menuPending_) return;  // a WM_TIMER already in the queue when the wait was called off
    cancelMenu();
    openMenu(menuX_, menuY_);
}

void TrayIcon::openMenu(int x, int y) {
    if (!shown_ || menuOpen_) return;
    const std::vector<controls::TrayMenuItem> items = model_.menu();
    if (items.empty()) return;
    gdi::Menu menu = makeMenu(items);
    if (!menu) return;
    // A popup menu closes on a click elsewhere only while its owner is the foreground window; the
    // message posted after it makes the owner's thread take its input again, without which the
    // next menu of a tray icon can close as soon as it opens (the known need of tray menus).
    ::SetForegroundWindow(owner_);
    const UINT flags =
        static_cast<UINT>(TPM_RETURNCMD | TPM_RIGHTBUTTON | (::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN));
    const std::weak_ptr<bool> alive = alive_;
    menuOpen_ = true;
    const int chosen = track_(menu.get(), flags, x, y, owner_);
    if (!alive.lock()) return;  // the window went while the menu stood
    menuOpen_ = false;
    ::PostMessageW(owner_, WM_NULL, 0, 0);
    menu.reset();
    if (chosen == 0) return;
    model_.chooseMenuItem(chosen);
    if (alive.lock() && onMenuChosen) onMenuChosen(chosen);
}

void TrayIcon::onTaskbarCreated() {
    // The old taskbar took its icons with it (or kept ours: the add finds out).
    setRetrying(false);
    setShown(false);
    if (model_.visible()) add();
}

void TrayIcon::onRetryTimer() {
    if (!retrying_) return;
    setRetrying(false);
    if (model_.visible() && !shown_) add();
}

} // namespace view_win
