#pragma once
// What only a running window system can do for the core. Each view implements it; tests
// implement it with a recorder that can run scripted events while a box is open.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class Shell {
public:
    virtual ~Shell() = default;
    // A modal message box with one OK button; returns when the user has closed it. Waiting window
    // messages are handled while it is open.
    virtual void showMessage(const std::string& text, const std::string& title) = 0;
    // A box like showMessage that does not wait: the caller goes on at once, so nothing that
    // runs by itself (the schedule) waits for someone to press OK. While a box of the same kind
    // and title stands, another is not shown (noticeKind: one box for a night of runs failing
    // the same way).
    virtual void showNotice(const std::string& text, const std::string& title, const std::string& kind) = 0;
    void showNotice(const std::string& text, const std::string& title) { showNotice(text, title, text); }
    // Runs task on the window's thread, in the order posted, when its loop next takes messages
    // (a box's loop included). Safe from any thread; dropped once the loop has ended.
    virtual void post(std::function<void()> task) = 0;
    // Handles once all the window messages that are waiting.
    virtual void processMessages() = 0;
    // Makes the application the foreground application.
    virtual void bringToFront() = 0;
    // Ends the message loop: the window has been closed.
    virtual void quit() = 0;
    // The hourglass pointer over the window while a service request runs (on, then off again;
    // calls nest). Nothing to show without a window system.
    virtual void waitCursor(bool on) { (void)on; }
    // A folder picker, modal over the window (on its own while the window is hidden): the folder
    // chosen, as a program path, or none when the user cancelled. start: where it opens (may be
    // empty). Without a window system there is no one to ask: none.
    virtual std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) {
        (void)title;
        (void)start;
        return std::nullopt;
    }
    // A box with a one-line field, modal over the window (on its own while the window is hidden):
    // the text typed or pasted once the user pressed OK, or none when the user cancelled. Without
    // a window system there is no one to ask: none.
    virtual std::optional<std::string> askText(const std::string& title, const std::string& prompt) {
        (void)title;
        (void)prompt;
        return std::nullopt;
    }
    // Opens a document (the guide) with what the system opens its kind with, beside the program;
    // false when nothing could. Without a window system: false.
    virtual bool openDocument(const std::string& path) {
        (void)path;
        return false;
    }
};

// The kind of a failure's text: the text with every run of digits made one '#', so failures that
// differ only in a run's time stamp (the files it names) are of one kind.
std::string noticeKind(std::string_view text);
