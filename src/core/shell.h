#pragma once
// What only a running window system can do for the core. Each view implements it; tests
// implement it with a recorder that can run scripted events while a box is open.
#include <string>

class Shell {
public:
    virtual ~Shell() = default;
    // A modal message box with one OK button; returns when the user has closed it. Waiting window
    // messages are handled while it is open.
    virtual void showMessage(const std::string& text, const std::string& title) = 0;
    // A box like showMessage that does not wait: the caller goes on at once, so nothing that
    // runs by itself (the schedule) waits for someone to press OK. While a box of the same text
    // and title stands, another is not shown.
    virtual void showNotice(const std::string& text, const std::string& title) = 0;
    // Handles once all the window messages that are waiting.
    virtual void processMessages() = 0;
    // Makes the application the foreground application.
    virtual void bringToFront() = 0;
    // Ends the message loop: the window has been closed.
    virtual void quit() = 0;
    // The hourglass pointer while a service request holds the window's thread (on, then off
    // again; calls nest). Nothing to show without a window system.
    virtual void waitCursor(bool on) { (void)on; }
};

// The hourglass pointer for as long as a service request holds the window's thread.
class HourglassScope {
public:
    explicit HourglassScope(Shell& shell) : shell_(shell) { shell_.waitCursor(true); }
    ~HourglassScope() { shell_.waitCursor(false); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;

private:
    Shell& shell_;
};
