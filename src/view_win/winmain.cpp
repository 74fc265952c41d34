// Process entry of the Windows edition: one copy per user logon, then the window until it closes.
// The command line is ignored and the exit code is 0 in every case.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/app.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/termination.h"
#include "view_win/look.h"
#include "view_win/mainwindow.h"
#include "view_win/winshell.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        const auto instance = platform::acquireSingleInstance(std::string(names::kInstanceName));
        if (!instance) return 0;  // another copy runs: end at once, without a word
        // Before the client library loads and sets up handlers of its own.
        const auto termination = platform::watchTerminationRequests();
        // The embedded engine runs restores inside this process and, when a backup file ends
        // early, asks for the next volume on stdin; a tray program never answers.
        platform::leaveTerminal();

        INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&common);
        const view_win::GdiplusScope gdiplus;

        view_win::WinShell shell;
        const auto clock = platform::systemClock();
        App app(shell, *clock, Installation{platform::executableDir(), fbservice::servicePasswordFromEnvironment()});
        view_win::MainWindow window(app);
        shell.setWindow(&window);
        app.show();
        // A console's close or Ctrl+C asks the program to end like any other close request:
        // granted once the loop waits again (a run in progress finishes first). A logoff or
        // shutdown reaches the window itself.
        window.run(termination->event(), [&] { app.close(); });
        ::ShowWindow(static_cast<HWND>(window.handle()), SW_HIDE);
        // Everything of ours is on disk by now (archives and s.ini are flushed before they get
        // their names). The embedded Firebird engine's teardown at process exit races its own
        // threads, so the process ends here without running it or any other library's.
        ::TerminateProcess(::GetCurrentProcess(), 0);
    } catch (...) {
        // Whatever failed, the program ends quietly with 0.
    }
    return 0;
}
