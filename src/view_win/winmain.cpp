// The Windows program's entry: the program's steps (app/program.h) around the Win32 window.
#include <windows.h>
#include <commctrl.h>

#include "app/app.h"
#include "app/program.h"
#include "core/worker.h"
#include "view_win/look.h"
#include "view_win/mainwindow.h"
#include "view_win/winshell.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        auto process = program::start();
        if (!process) return 0;  // another copy runs: end at once, without a word

        INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&common);
        const view_win::GdiplusScope gdiplus;

        view_win::WinShell shell;
        Worker worker(shell);
        App app(shell, *process->clock, process->installation, worker);
        view_win::MainWindow window(app.controls);
        shell.setWindow(&window);
        app.show();
        // A console's close or Ctrl+C ends the session as a logoff does: never refused, the
        // program ends once the work under way has. A logoff or shutdown reaches the window itself.
        window.run(process->termination->event(), [&] { app.controls.window.endSession(); });
        ::ShowWindow(static_cast<HWND>(window.handle()), SW_HIDE);
        program::end();
    } catch (...) {
        // Whatever failed, the program ends quietly with 0.
    }
    return 0;
}
