#pragma once
// The shell of the running program, on Qt: modal boxes, message processing, the hand-over to the
// window's thread, the foreground, the end of the message loop and the hourglass pointer.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "core/shell.h"

namespace view_qt {

class QtShell : public Shell {
public:
    // The window that boxes belong to and that is brought to the front.
    void setWindow(QWidget* window) { window_ = window; }
    // The restore window: a box belongs to it while it is shown and the main window is not (a
    // restore's failure while the main window sits in the tray).
    void setRestoreWindow(QWidget* window) { restoreWindow_ = window; }

    void showMessage(const std::string& text, const std::string& title) override;
    void showNotice(const std::string& text, const std::string& title, const std::string& kind) override;
    using Shell::showNotice;
    void post(std::function<void()> task) override;
    int openNotices() const;
    void processMessages() override;
    void bringToFront() override;
    void quit() override;
    void waitCursor(bool on) override;
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override;
    std::optional<std::string> askText(const std::string& title, const std::string& prompt) override;
    bool openDocument(const std::string& path) override;

private:
    QWidget* boxOwner() const;

    QPointer<QWidget> window_;
    QPointer<QWidget> restoreWindow_;
    std::set<std::pair<std::string, std::string>> openNotices_;
    int waiting_ = 0;
};

} // namespace view_qt
