#include "view_win/trayicon.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "core/texts.h"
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

NOTIFYICONDATAW iconData(void* owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(owner);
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

TrayIcon::TrayIcon(controls::TrayIcon& model, controls::TrayHealth& health, void* owner, unsigned callbackMessage,
                   std::function<void()> onDoubleClick)
    : model_(model), health_(health), owner_(owner), callbackMessage_(callbackMessage), onDoubleClick_(std::move(onDoubleClick)),
      state_(health.state()), icon_(makeTrayIcon(state_)),
      tip_(fitToolTip(widen(health.toolTip().empty() ? model.hint : health.toolTip()), kTipRoom)),
      balloonsSeen_(model.balloonsShown()), failureBalloonsSeen_(health.failureBalloons()) {
    // The models outlive the view.
    model.observe([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) follow();
    });
    health.observe([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) followHealth();
    });
    follow();
}

TrayIcon::~TrayIcon() {
    alive_.reset();
    remove();
    if (icon_) ::DestroyIcon(static_cast<HICON>(icon_));
}

bool TrayIcon::add() {
    NOTIFYICONDATAW data = iconData(owner_);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = static_cast<HICON>(icon_);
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
    data.hIcon = static_cast<HICON>(icon_);
    copyText(data.szTip, tip_);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::showBalloon(const std::string& title, const std::string& text, bool warning) {
    NOTIFYICONDATAW data = iconData(owner_);
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
    data.uTimeout = controls::TrayIcon::kBalloonTimeoutMs;  // the system may choose another time
    copyText(data.szInfoTitle, widen(title));
    copyText(data.szInfo, widen(text));
    if (::Shell_NotifyIconW(NIM_MODIFY, &data)) ++balloonsDrawn_;
}

void TrayIcon::follow() {
    if (model_.visible() && !shown_)
        add();
    else if (!model_.visible() && shown_)
        remove();
    if (model_.balloonsShown() != balloonsSeen_) {
        balloonsSeen_ = model_.balloonsShown();
        if (shown_) showBalloon(model_.balloonTitle, model_.balloonText, false);
    }
}

void TrayIcon::followHealth() {
    unsigned flags = 0;
    HICON old = nullptr;
    if (health_.state() != state_) {
        old = static_cast<HICON>(icon_);
        state_ = health_.state();
        icon_ = makeTrayIcon(state_);
        flags |= NIF_ICON;
    }
    const std::wstring tip = fitToolTip(widen(health_.toolTip().empty() ? model_.hint : health_.toolTip()), kTipRoom);
    if (tip != tip_) {
        tip_ = tip;
        flags |= NIF_TIP;
    }
    if (flags) modify(flags);
    if (old) ::DestroyIcon(old);  // the shell keeps its own copy
    if (health_.failureBalloons() != failureBalloonsSeen_) {
        failureBalloonsSeen_ = health_.failureBalloons();
        if (shown_) showBalloon(std::string(texts::kFailureBalloonTitle), health_.failureBalloonText(), true);
    }
}

void TrayIcon::onNotification(unsigned mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        if (shown_ && onDoubleClick_) onDoubleClick_();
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
