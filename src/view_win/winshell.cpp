#include "view_win/winshell.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <atomic>
#include <thread>

#include "platform/paths.h"
#include "platform/win_handles.h"
#include "view_win/mainwindow.h"
#include "view_win/textbox.h"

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

// A COM interface held once, released on every way out.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Where a call that hands one out puts it.
    void** out() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// The text the shell allocated (CoTaskMemAlloc), freed on every way out.
struct ShellText {
    PWSTR text = nullptr;
    ~ShellText() { ::CoTaskMemFree(text); }
};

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
    // (the tray icon's double-click, the clock) are handled inside the box. Hidden in the tray,
    // the window owns no box: one owned by a hidden window has no button on the taskbar and is
    // lost behind other programs. It stands on its own then, with a button of its own, in front,
    // and the thread's windows take no input while it does (task-modal). With the main window
    // hidden and the restore window shown, the box is the restore window's (a restore's failure).
    HWND owner = window_ ? static_cast<HWND>(window_->boxOwner()) : nullptr;
    const UINT style = owner ? UINT{MB_OK} : UINT{MB_OK | MB_TASKMODAL | MB_SETFOREGROUND};
    // The hourglass of a service request must not stand over the box's owner.
    const int depth = window_ ? window_->waitCursorDepth() : 0;
    if (depth > 0) window_->setWaitCursor(0);
    ::MessageBoxW(owner, wText.c_str(), wTitle.c_str(), style);
    if (depth > 0) window_->setWaitCursor(depth);
}

std::optional<std::string> WinShell::chooseFolder(const std::string& title, const std::string& start) {
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.out())))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options))) options = 0;
    if (FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST))) return std::nullopt;
    dialog->SetTitle(widen(title).c_str());
    // It opens at `start` when that folder is there; else where the system last left it.
    if (!start.empty()) {
        ComRef<IShellItem> folder;
        if (SUCCEEDED(::SHCreateItemFromParsingName(widen(start).c_str(), nullptr, IID_IShellItem, folder.out())))
            dialog->SetFolder(folder.get());
    }
    // Modal over the window while it is shown; on its own while the window is hidden to the tray.
    HWND owner = window_ ? static_cast<HWND>(window_->boxOwner()) : nullptr;
    const int depth = window_ ? window_->waitCursorDepth() : 0;
    if (depth > 0) window_->setWaitCursor(0);
    const HRESULT shown = dialog->Show(owner);
    if (depth > 0) window_->setWaitCursor(depth);
    if (FAILED(shown)) return std::nullopt;  // cancelled (ERROR_CANCELLED), or no dialog at all

    ComRef<IShellItem> chosen;
    if (FAILED(dialog->GetResult(reinterpret_cast<IShellItem**>(chosen.out()))) || !chosen.get()) return std::nullopt;
    ShellText path;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path.text)) || !path.text) return std::nullopt;
    return platform::win::narrow(path.text);  // a UNC path (\\server\share\...) as it is
}

bool WinShell::openDocument(const std::string& path) {
    // What the system opens the document's kind with (the browser, for the guide). A result above
    // 32 is success, as ShellExecute's documentation has it.
    const std::wstring file = widen(platform::nativePath(path));
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

std::optional<std::string> WinShell::askText(const std::string& title, const std::string& prompt) {
    // Modal over the window while it is shown; on its own while the window is hidden to the tray.
    HWND owner = window_ ? static_cast<HWND>(window_->boxOwner()) : nullptr;
    const int depth = window_ ? window_->waitCursorDepth() : 0;
    if (depth > 0) window_->setWaitCursor(0);
    const auto text = askTextBox(owner, widen(title), widen(prompt));
    if (depth > 0) window_->setWaitCursor(depth);
    if (!text) return std::nullopt;
    return platform::win::narrow(*text);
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
