#pragma once
// The inside of the main window, private to the view and shared by its three files:
// mainwindow.cpp makes the controls and follows the models, mainwindow_messages.cpp holds the
// window's class, its procedure and the message loop, mainwindow_paint.cpp paints what has no
// control of its own. windows.h stays out: messages and their parameters take the standard types
// of the widths of UINT, WPARAM, LPARAM and LRESULT (mainwindow_messages.cpp checks them).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "view_win/clockthread.h"
#include "view_win/controlviews.h"
#include "view_win/gdi.h"
#include "view_win/look.h"
#include "view_win/mainwindow.h"
#include "view_win/restorepoints.h"
#include "view_win/trayicon.h"

struct tagMSG;

namespace view_win {

struct MainWindow::Impl {
    // The window's own messages, from WM_APP on (checked against windows.h where it is included).
    static constexpr unsigned kAppMessage = 0x8000;
    static constexpr unsigned kFollowForm = kAppMessage + 1;  // draw the form model's state, once the handler is done
    static constexpr unsigned kTrayNotification = kAppMessage + 2;
    static constexpr unsigned kClockReading = kAppMessage + 3;
    static constexpr unsigned kBringToFront = kAppMessage + 4;
    static constexpr unsigned kRunPosted = kAppMessage + 5;  // run what other threads posted

    static constexpr std::uintptr_t kStartInTrayTimer = 1;
    static constexpr std::uintptr_t kBusyRingTimer = 2;
    static constexpr std::uintptr_t kTrayRetryTimer = 3;
    static constexpr std::uintptr_t kTrayMenuTimer = 4;

    WindowControls& c;
    Options options;
    // The window's DPI against the layout's 96 (rescale() changes it).
    Scale scale;
    // Before the window, so they outlive it: it draws with them, its controls take the font, and
    // it shows the icons, until it is destroyed. Made for the window's DPI by rescale().
    gdi::Font font;
    gdi::Font titleFont;
    gdi::Font labelFont;  // "_" and "X"
    gdi::Icon bigIcon;    // the class's, made once at the system's DPI
    gdi::Icon smallIcon;
    gdi::Icon dpiBigIcon;  // the window's own, at its DPI
    gdi::Icon dpiSmallIcon;
    // Known from WM_NCCREATE on, as the procedure needs it before CreateWindowExW returns; `window`
    // owns it once made.
    Hwnd hwnd = nullptr;
    gdi::Window window;
    std::vector<ControlPtr> controls;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<RestorePointsWindow> restorePoints;
    std::unique_ptr<ClockThread> clock;
    unsigned taskbarCreated;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool followPending = false;
    bool shownOnce = false;
    bool keptOnTaskbar = false;  // hidden, with the tray's icon not taken yet
    bool startInTrayTimerOn = false;
    bool ringTimerOn = false;
    int waitDepth = 0;
    controls::Label* pressed = nullptr;  // "_" or "X" while the button is down on it
    Hwnd lastFocus = nullptr;
    // What other threads posted, run by kRunPosted; one such message waits at a time.
    std::mutex postedMutex;
    std::deque<std::function<void()>> posted;
    bool runPostedWaiting = false;
    bool blockingEnd = false;  // a shutdown block reason is set
    std::string shownBusyReason;

    Impl(WindowControls& controls_, Options o);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // mainwindow.cpp: the controls, and following the models.
    void build();
    template <class M>
    void observe(M& model, void (Impl::*follow)()) {
        model.observe([weak = std::weak_ptr<bool>(alive), this, follow] {
            if (weak.lock()) (this->*follow)();  // the models outlive the window
        });
    }
    // The fonts, the icons, the controls' places and the window's size for `dpi`.
    void rescale(int dpi);
    void followForm();
    void applyForm();
    void followTimer();
    void followClock();
    void followRing();
    void followLabels();
    // The window model's busy reason, as the reason the system shows for a blocked shutdown.
    void followBusyReason();
    void runPosted();
    // At the session's end: the loop runs here until no work holds the program any more.
    void finishWorkBeforeTheEnd();

    // mainwindow_messages.cpp: the window, its messages and the loop.
    void create();
    std::intptr_t handle(unsigned msg, std::uintptr_t wp, std::intptr_t lp);
    controls::Label* titleLabelAt(int x, int y) const;
    // False for WM_QUIT; any other message is handled.
    bool dispatch(tagMSG& msg);

    // mainwindow_paint.cpp: what the window paints itself.
    void onPaint();
    void paint(Hdc dc);
    // Painted again at the next WM_PAINT, without erasing.
    void invalidate(const controls::Geometry& area);
};

} // namespace view_win
