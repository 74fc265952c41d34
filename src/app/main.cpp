// Process entry: one copy per user, then the window of Tmainf on Qt until it closes. The command
// line is ignored and the exit code is 0 in every case.
#include <QApplication>

#include "app/mainu.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "view/look.h"
#include "view/mainwindow.h"
#include "view/qtshell.h"

int main() {
    try {
        const auto instance = platform::acquire_single_instance("vorun_backup");
        if (!instance) return 0;  // another copy runs: end at once, without a word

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
        mainf.Show();
        app.exec();
    } catch (...) {
    }
    return 0;
}
