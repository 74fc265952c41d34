// The Linux program's entry: the program's steps (app/program.h) around the Qt window.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QSocketNotifier>

#include "app/app.h"
#include "app/program.h"
#include "core/worker.h"
#include "platform/paths.h"
#include "view_qt/look.h"
#include "view_qt/mainwindow.h"
#include "view_qt/qtshell.h"
#include "view_qt/restorepoints.h"

namespace {

// Qt ends the process with abort() when its platform plugin cannot start (no X server or Wayland
// compositor to talk to). A tray program started where there is no screen says so and ends.
void endWithoutScreen(const char* why) {
    std::fprintf(stderr, "vorun_backup: 화면을 열 수 없어 종료합니다 (%s).\n", why);
    std::_Exit(0);
}

// While the platform plugin starts, Qt's complaints are held back: when it cannot start, the
// first of them (which names the display) is the reason in the one line said.
bool startingUp = true;
std::string firstComplaint;

void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    if (type == QtFatalMsg) {
        const std::string line = text.left(text.indexOf('\n')).toStdString();
        endWithoutScreen((firstComplaint.empty() ? line : firstComplaint).c_str());
    }
    if (startingUp) {
        if (firstComplaint.empty()) firstComplaint = text.left(text.indexOf('\n')).toStdString();
        return;
    }
    std::fprintf(stderr, "%s\n", text.constData());
}

bool screenNamed() {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main() {
    try {
        auto process = program::start();
        if (!process) return 0;  // another copy runs: end at once, without a word

        if (!screenNamed()) endWithoutScreen("DISPLAY와 WAYLAND_DISPLAY가 설정되어 있지 않습니다");
        qInstallMessageHandler(onQtMessage);

        int qtArgc = 1;  // Qt sees no options either
        char name[] = "vorun_backup";
        char* qtArgv[] = {name, nullptr};
        QApplication qtApp(qtArgc, qtArgv);
        // Qt has set the locale from the environment; the client library loads later, at a run.
        platform::useUtf8FileNames();
        startingUp = false;
        // The window hides to the tray and boxes may stand alone: only the close ends the loop.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(view_qt::programIcon());
        QApplication::setFont(view_qt::uiFont(13));
        view_qt::useKoreanQtTexts();

        view_qt::QtShell shell;
        Worker worker(shell);
        App app(shell, *process->clock, process->installation, worker);
        view_qt::MainWindow window(app.controls);
        shell.setWindow(&window);
        shell.setRestoreWindow(&window.restorePoints());
        // A logout or shutdown asks the program to end like any other close request: granted,
        // once the window's thread takes messages again (a run in progress finishes first).
        auto& termination = *process->termination;
        QSocketNotifier terminationNotifier(termination.fd(), QSocketNotifier::Read);
        QObject::connect(&terminationNotifier, &QSocketNotifier::activated, [&] {
            termination.drain();
            app.controls.window.endSession();
        });
        app.show();
        QApplication::exec();
        window.hide();
        program::end();
    } catch (...) {
        // Whatever failed, the program ends quietly with 0.
    }
    return 0;
}
