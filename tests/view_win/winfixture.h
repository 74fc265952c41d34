#pragma once
// The program's Win32 window over an App, in a temporary drive root and app folder, with the
// recording shell and a clock the test sets. Under Wine the window needs a display (an X server).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "support/support.h"
#include "view_win/controlviews.h"
#include "view_win/look.h"
#include "view_win/mainwindow.h"
#include "view_win/trayicon.h"

namespace winviewtest {

// Handles the waiting messages of this thread until pred holds or ms pass.
inline bool waitFor(const std::function<bool()>& pred, int ms = 3000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void pump(int ms = 0) {
    waitFor([] { return false; }, ms);
}

// Place and size of a child in its parent's client coordinates.
inline RECT placeOf(HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline std::string className(HWND w) {
    wchar_t name[64] = {};
    ::GetClassNameW(w, name, 64);
    std::string s;
    for (const wchar_t* p = name; *p; ++p) s += static_cast<char>(*p);
    return s;
}

class WinWindowTest : public ::testing::Test {
public:  // the shared view cases' adapters reach in too
    // Builds the program's window; an empty ini leaves the app folder without s.ini.
    void build(const std::string& ini = "", view_win::MainWindow::Options options = {}) {
        if (!ini.empty()) testsupport::writeFile(iniPath(), ini);
        core = std::make_unique<App>(shell, clock, Installation{appDir.path() + "\\", ""}, jobs);
        window = std::make_unique<view_win::MainWindow>(core->controls, options);
    }
    // The first show, as the program makes it, drawn.
    void show() {
        core->show();
        ASSERT_TRUE(waitFor([&] { return ::IsWindowVisible(hwnd()) != FALSE; }));
    }
    void TearDown() override {
        window.reset();
        core.reset();
    }

    HWND hwnd() const { return static_cast<HWND>(window->handle()); }
    HWND child(const std::string& model) const {
        view_win::NativeControl* c = window->control(model);
        return c ? static_cast<HWND>(c->handle()) : nullptr;
    }
    std::string iniPath() const { return appDir / "s.ini"; }

    // A click as the mouse makes it, at a point of the window's client area.
    void click(int x, int y) const {
        const LPARAM at = MAKELPARAM(x, y);
        ::SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(hwnd(), WM_LBUTTONUP, 0, at);
    }

    bool hiddenToTray() const {
        return !::IsWindowVisible(hwnd()) && window->tray().shown() && !core->controls.window.visible();
    }
    bool shownNormal() const {
        return ::IsWindowVisible(hwnd()) && !::IsIconic(hwnd()) && !window->tray().shown() && core->controls.window.visible();
    }

    view_win::GdiplusScope gdiplus;
    testsupport::DriveRoot drives{"c"};
    testsupport::TempDir appDir;
    testsupport::RecordingShell shell;
    testsupport::InlineJobs jobs{shell};
    testsupport::FixedClock clock;
    std::unique_ptr<App> core;  // outlives its window
    std::unique_ptr<view_win::MainWindow> window;
};

} // namespace winviewtest
