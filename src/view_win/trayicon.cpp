#include "view_win/trayicon.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <utility>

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

TrayIcon::TrayIcon(controls::TrayIcon& model, Hwnd owner, unsigned callbackMessage)
    : model_(model), owner_(owner), callbackMessage_(callbackMessage), state_(model.healthState()),
      icon_(makeTrayIcon(state_)), tip_(fitToolTip(widen(model.toolTip()), kTipRoom)), balloonsSeen_(model.balloonsShown()) {
    // The model outlives the view.
    model.observe([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) follow();
    });
    follow();
}

TrayIcon::~TrayIcon() {
    alive_.reset();
    remove();
}

bool TrayIcon::add() {
    NOTIFYICONDATAW data = iconData(owner_);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_.get();
    copyText(data.szTip, tip_);
    shown_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return shown_;
}

void TrayIcon::remove() {
    if (!shown_) return;
    NOTIFYICONDATAW data = iconData(owner_);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    shown_ = false;
}

void TrayIcon::modify(unsigned flags) {
    if (!shown_) return;  // taken as it is at the next add
    NOTIFYICONDATAW data = iconData(owner_);
    data.uFlags = flags;
    data.hIcon = icon_.get();
    copyText(data.szTip, tip_);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::showBalloon(const controls::Balloon& balloon) {
    NOTIFYICONDATAW data = iconData(owner_);
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = balloon.kind == controls::Balloon::Kind::Warning ? NIIF_WARNING : NIIF_INFO;
    data.uTimeout = controls::TrayIcon::kBalloonTimeoutMs;  // the system may choose another time
    copyText(data.szInfoTitle, widen(balloon.title));
    copyText(data.szInfo, widen(balloon.text));
    if (!::Shell_NotifyIconW(NIM_MODIFY, &data)) return;
    ++balloonsDrawn_;
    lastBalloon_ = balloon;
}

void TrayIcon::follow() {
    if (model_.visible() && !shown_)
        add();
    else if (!model_.visible() && shown_)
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

void TrayIcon::onNotification(unsigned mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        if (shown_) model_.doubleClick();
        return;
    default:
        return;  // single clicks, the balloon's own notifications: nothing
    }
}

void TrayIcon::onTaskbarCreated() {
    shown_ = false;  // the old taskbar took its icons with it
    if (model_.visible()) add();
}

} // namespace view_win
