#include "view_win/winshell.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/win_handles.h"
#include "view_win/mainwindow.h"

namespace view_win {

using platform::win::widen;

// A box that does not wait: MessageBoxW on a thread of its own, owned by no window, so the
// window's thread (and with it the clock) goes on while it stands.
struct WinShell::Notice {
    std::pair<std::string, std::string> key;
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> closed{false};
    std::thread thread;
};

namespace {

BOOL CALLBACK closeBox(HWND box, LPARAM) {
    ::PostMessageW(box, WM_CLOSE, 0, 0);  // a box with OK alone takes it as OK
    return TRUE;
}

} // namespace

WinShell::WinShell() = default;

WinShell::~WinShell() {
    std::unique_lock lock(mutex_);
    for (auto& n : notices_) {
        // Its box may not be up yet: ask until the thread is done.
        while (!n->closed) {
            if (const DWORD id = n->threadId)
                ::EnumThreadWindows(id, closeBox, 0);
            lock.unlock();
            ::Sleep(10);
            lock.lock();
        }
        n->thread.join();
    }
    notices_.clear();
}

void WinShell::showMessage(const std::string& text, const std::string& title) {
    const std::wstring wText = widen(text), wTitle = widen(title);
    // Modal to the window: it takes no input while the box is open, but its waiting messages
    // (the tray icon's double-click, the clock) are handled inside the box.
    HWND owner = window_ ? static_cast<HWND>(window_->handle()) : nullptr;
    // The hourglass of a service request must not stand over the box's owner.
    const int depth = window_ ? window_->waitCursorDepth() : 0;
    if (depth > 0) window_->setWaitCursor(0);
    ::MessageBoxW(owner, wText.c_str(), wTitle.c_str(), MB_OK);
    if (depth > 0) window_->setWaitCursor(depth);
}

void WinShell::reap() {
    for (auto it = notices_.begin(); it != notices_.end();) {
        if ((*it)->closed) {
            (*it)->thread.join();
            it = notices_.erase(it);
        } else {
            ++it;
        }
    }
}

void WinShell::showNotice(const std::string& text, const std::string& title, const std::string& kind) {
    std::lock_guard lock(mutex_);
    reap();
    auto key = std::make_pair(kind, title);
    for (const auto& n : notices_)
        if (n->key == key) return;  // a failure of this kind still stands on screen
    auto notice = std::make_unique<Notice>();
    notice->key = std::move(key);
    Notice* n = notice.get();
    n->thread = std::thread([n, wText = widen(text), wTitle = widen(title)] {
        n->threadId = ::GetCurrentThreadId();
        ::MessageBoxW(nullptr, wText.c_str(), wTitle.c_str(), MB_OK | MB_SETFOREGROUND);
        n->closed = true;
    });
    notices_.push_back(std::move(notice));
}

int WinShell::openNotices() {
    std::lock_guard lock(mutex_);
    reap();
    return static_cast<int>(notices_.size());
}

void WinShell::processMessages() {
    if (window_) {
        window_->processWaiting();
        return;
    }
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void WinShell::post(std::function<void()> task) {
    // Work starts only once the window is there; without it there is no loop to run the task.
    if (window_) window_->post(std::move(task));
}

void WinShell::bringToFront() {
    if (window_) window_->bringToFront();
}

void WinShell::quit() { ::PostQuitMessage(0); }

void WinShell::waitCursor(bool on) {
    if (on)
        ++waiting_;
    else if (waiting_ > 0)
        --waiting_;
    if (window_) window_->setWaitCursor(waiting_);
}

} // namespace view_win
