#pragma once
// The shell of the running program on Win32: message boxes (MessageBoxW), the folder picker (the
// system's IFileOpenDialog, which needs COM initialised single-threaded on the window's thread),
// message processing, the foreground, the end of the message loop and the hourglass.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/shell.h"

namespace view_win {

class MainWindow;

class WinShell : public Shell {
public:
    WinShell();
    // Closes the notices still open and waits for their threads.
    ~WinShell() override;
    WinShell(const WinShell&) = delete;
    WinShell& operator=(const WinShell&) = delete;

    // The window that boxes belong to and that is brought to the front.
    void setWindow(MainWindow* window) { window_ = window; }

    void showMessage(const std::string& text, const std::string& title) override;
    void showNotice(const std::string& text, const std::string& title, const std::string& kind) override;
    using Shell::showNotice;
    void post(std::function<void()> task) override;
    int openNotices();
    void processMessages() override;
    void bringToFront() override;
    void quit() override;
    void waitCursor(bool on) override;
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override;
    std::optional<std::string> askText(const std::string& title, const std::string& prompt) override;
    bool openDocument(const std::string& path) override;

private:
    struct Notice;
    void reap();  // joins the threads of the notices that were closed

    MainWindow* window_ = nullptr;
    int waiting_ = 0;
    std::mutex mutex_;
    std::list<std::unique_ptr<Notice>> notices_;
};

} // namespace view_win
