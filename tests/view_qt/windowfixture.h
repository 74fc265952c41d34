#pragma once
// A App with its window on the offscreen platform, in a temporary drive root and app folder,
// with the recording shell and a clock the test sets.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "app/app.h"
#include "qtapp.h"
#include "support/support.h"
#include "view_qt/mainwindow.h"
#include "view_qt/trayview.h"

namespace viewtest {

class WindowTest : public ::testing::Test {
public:  // the shared view cases' adapters reach in too
    void SetUp() override { app(); }

    // Builds the program's window; an empty ini leaves the app folder without s.ini.
    void build(const std::string& ini = "", bool trayAvailable = true) {
        if (!ini.empty()) testsupport::writeFile(iniPath(), ini);
        core = std::make_unique<App>(shell, clock, Installation{appDir.path() + "/", ""}, jobs);
        view_qt::MainWindow::Options options;
        options.trayAvailable = [trayAvailable] { return trayAvailable; };
        window = std::make_unique<view_qt::MainWindow>(core->controls, options);
    }
    // The first show, as the program makes it, drawn.
    void show() {
        core->show();
        ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
    }

    std::string iniPath() const { return appDir / "s.ini"; }

    template <class W = QWidget>
    W* widget(const std::string& name) const {
        return window->findChild<W*>(QString::fromStdString(name));
    }

    // A click on a label as the user makes it: press and release inside.
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }

    bool hiddenToTray() const {
        return !window->isVisible() && window->tray().icon().isVisible() && !core->controls.window.visible();
    }
    bool shownNormal() const {
        return window->isVisible() && !window->isMinimized() && !window->tray().icon().isVisible() &&
               core->controls.window.visible();
    }

    testsupport::DriveRoot drives{"c"};
    testsupport::TempDir appDir;
    testsupport::RecordingShell shell;
    testsupport::InlineJobs jobs{shell};
    testsupport::FixedClock clock;
    std::unique_ptr<App> core;                // outlives its window
    std::unique_ptr<view_qt::MainWindow> window;
};

} // namespace viewtest
