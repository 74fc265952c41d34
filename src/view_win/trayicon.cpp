#include "view_win/trayicon.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "platform/win_handles.h"
#include "view_win/look.h"

namespace view_win {

namespace {

constexpr UINT kIconId = 1;
constexpr int kTrayImageSize = 48;

template <std::size_t N>
void copyText(wchar_t (&to)[N], const std::string& utf8) {
    const std::wstring w = platform::win::widen(utf8);
    std::wcsncpy(to, w.c_str(), N - 1);
    to[N - 1] = L'\0';
}

} // namespace

TrayIcon::TrayIcon(controls::TrayIcon& model, void* owner, unsigned callbackMessage, std::function<void()> onDoubleClick)
    : model_(model), owner_(owner), callbackMessage_(callbackMessage), onDoubleClick_(std::move(onDoubleClick)),
      icon_(makeProgramIcon(kTrayImageSize)), balloonsSeen_(model.balloonsShown()), alive_(std::make_shared<bool>(true)) {
    model.observe([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) follow();  // the model outlives the view
    });
    follow();
}

TrayIcon::~TrayIcon() {
    alive_.reset();
    remove();
    if (icon_) ::DestroyIcon(static_cast<HICON>(icon_));
}

bool TrayIcon::add() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(owner_);
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = static_cast<HICON>(icon_);
    copyText(data.szTip, model_.hint);
    shown_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return shown_;
}

void TrayIcon::remove() {
    if (!shown_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(owner_);
    data.uID = kIconId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    shown_ = false;
}

void TrayIcon::showBalloon() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(owner_);
    data.uID = kIconId;
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    data.uTimeout = controls::TrayIcon::kBalloonTimeoutMs;  // the system may choose another time
    copyText(data.szInfoTitle, model_.balloonTitle);
    copyText(data.szInfo, model_.balloonText);
    if (::Shell_NotifyIconW(NIM_MODIFY, &data)) ++balloonsDrawn_;
}

void TrayIcon::follow() {
    if (model_.visible() && !shown_)
        add();
    else if (!model_.visible() && shown_)
        remove();
    if (model_.balloonsShown() != balloonsSeen_) {
        balloonsSeen_ = model_.balloonsShown();
        if (shown_) showBalloon();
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
