#pragma once
// The Qt application of the view tests, on the offscreen platform (no display is touched), and
// waiting on the event loop with a deadline.
#include <chrono>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

namespace viewtest {

inline QApplication& app() {
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's X11 tray code wires a signal the offscreen platform lacks: not our concern here.
        qputenv("QT_LOGGING_RULES", "qt.core.qobject.connect=false");
        static int argc = 1;
        static char name[] = "test_view";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);  // lives to the end of the process
        QApplication::setQuitOnLastWindowClosed(false);
        return a;
    }();
    return *instance;
}

// Runs the event loop until pred holds or ms have passed; returns pred's last value.
inline bool waitFor(const std::function<bool()>& pred, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for ms.
inline void pump(int ms = 0) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
}

} // namespace viewtest
