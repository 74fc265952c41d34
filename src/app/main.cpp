// Process entry: one copy per user, then the window of Tmainf on Qt until it closes. The command
// line is ignored and the exit code is 0 in every case.
#include <cstdlib>

#include <QApplication>
#include <QSocketNotifier>

#include "app/mainu.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/termination.h"
#include "view/look.h"
#include "view/mainwindow.h"
#include "view/qtshell.h"

int main() {
    try {
        const auto instance = platform::acquire_single_instance("vorun_backup");
        if (!instance) return 0;  // another copy runs: end at once, without a word
        // Before the client library loads and takes these signals over (it chains to ours).
        const auto termination = platform::watch_termination_requests();

        int qtArgc = 1;  // Qt sees no options either
        char name[] = "vorun_backup";
        char* qtArgv[] = {name, nullptr};
        QApplication app(qtArgc, qtArgv);
        // The window hides to the tray and boxes may stand alone: only the close ends the loop.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(view::programIcon());
        QApplication::setFont(view::uiFont(13));

        view::QtShell shell;
        const auto clock = platform::system_clock();
        Tmainf mainf(shell, *clock,
                     Installation{platform::executable_dir(), fbservice::service_password_from_environment()});
        view::MainWindow window(mainf);
        shell.setWindow(&window);
        // A logout or shutdown asks the program to end like any other close request: granted,
        // once the window's thread takes messages again (a run in progress finishes first).
        QSocketNotifier terminationNotifier(termination->fd(), QSocketNotifier::Read);
        QObject::connect(&terminationNotifier, &QSocketNotifier::activated, [&] {
            termination->drain();
            mainf.Close();
        });
        mainf.Show();
        app.exec();
        window.hide();
        // Everything of ours is on disk by now (archives and s.ini are flushed before they get
        // their names). The embedded Firebird engine's teardown at process exit races its own
        // threads and can crash, so the process ends here without running it.
        std::_Exit(0);
    } catch (...) {
    }
    return 0;
}
