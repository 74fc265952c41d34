// Process entry: one copy per user, then the window on Qt until it closes. The command line is
// ignored and the exit code is 0 in every case.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QSocketNotifier>

#include "app/app.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/termination.h"
#include "view_qt/look.h"
#include "view_qt/mainwindow.h"
#include "view_qt/qtshell.h"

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
        const auto instance = platform::acquireSingleInstance(std::string(names::kInstanceName));
        if (!instance) return 0;  // another copy runs: end at once, without a word
        // Before the client library loads and takes these signals over (it chains to ours).
        const auto termination = platform::watchTerminationRequests();
        // The embedded engine runs restores inside this process and, when a backup file ends
        // early, asks for the next volume on the terminal; a tray program never answers.
        platform::leaveTerminal();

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

        view_qt::QtShell shell;
        const auto clock = platform::systemClock();
        App app(shell, *clock, Installation{platform::executableDir(), fbservice::servicePasswordFromEnvironment()});
        view_qt::MainWindow window(app);
        shell.setWindow(&window);
        // A logout or shutdown asks the program to end like any other close request: granted,
        // once the window's thread takes messages again (a run in progress finishes first).
        QSocketNotifier terminationNotifier(termination->fd(), QSocketNotifier::Read);
        QObject::connect(&terminationNotifier, &QSocketNotifier::activated, [&] {
            termination->drain();
            app.close();
        });
        app.show();
        QApplication::exec();
        window.hide();
        // Everything of ours is on disk by now (archives and s.ini are flushed before they get
        // their names). The embedded Firebird engine's teardown at process exit races its own
        // threads and can crash, so the process ends here without running it.
        std::_Exit(0);
    } catch (...) {
        // Whatever failed, the program ends quietly with 0.
    }
    return 0;
}
