// How long the Win32 window's thread takes to answer while a whole backup run works: the store
// profile, embedded, as "지금백업" starts it, in the program's own window, with the worker thread
// doing the run. A pinging thread sends WM_NULL to the window with SendMessageTimeout every 50 ms
// from the press of the button to the end of the run, and times each answer.
//   bench_responsive_win.exe PROGRAM_FOLDER
// C:\vorun\vorundb.fdb and C:\vorun\fbclient.dll must be in place (bench/responsive.sh puts the
// reference database and, under Wine, the test bridge there); s.ini (the store profile, drive c) is
// written into PROGRAM_FOLDER. Prints: "run_seconds=<s> pings=<n> longest_ms=<ms> p99_ms=<ms>
// median_ms=<ms> ring_steps=<n>". Goal: longest_ms <= 100.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench_support.h"
#include "core/worker.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "platform/win_handles.h"
#include "view_win/look.h"
#include "view_win/mainwindow.h"
#include "view_win/winshell.h"

using Clock = std::chrono::steady_clock;

using benchsupport::ms;

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_responsive_win.exe PROGRAM_FOLDER\n");
        return 2;
    }
    std::string folder = platform::win::narrow(argv[1]);
    if (folder.back() != '\\') folder += '\\';
    std::ofstream(platform::win::widen(folder + "s.ini").c_str(), std::ios::binary)
        << "[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n";

    INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&common);
    const view_win::GdiplusScope gdiplus;
    view_win::WinShell shell;
    Worker worker(shell);
    const auto clock = platform::systemClock();
    App app(shell, *clock, Installation{folder, fbservice::servicePasswordFromEnvironment()}, worker);
    view_win::MainWindow window(app.controls);
    shell.setWindow(&window);
    app.show();
    window.processWaiting();

    int ringSteps = 0;
    app.controls.busyRing.observe([&] { ++ringSteps; });

    HWND hwnd = window.handle();
    std::vector<double> answers, askedAt;
    std::atomic<bool> done{false}, pingerEnded{false};
    const auto origin = Clock::now();
    std::thread pinger([&] {
        while (!done) {
            const auto asked = Clock::now();
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result);
            answers.push_back(ms(Clock::now() - asked));
            askedAt.push_back(ms(asked - origin));
            std::this_thread::sleep_until(asked + std::chrono::milliseconds(50));
        }
        pingerEnded = true;
    });

    const auto start = Clock::now();
    app.controls.backupNowButton.click();
    while (worker.running()) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        window.processWaiting();
    }
    const double runSeconds = ms(Clock::now() - start) / 1000.0;
    done = true;
    // The last ping may be waiting for this thread's messages.
    while (!pingerEnded) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        window.processWaiting();
    }
    pinger.join();

    if (app.controls.activityLog.lines().size() < 2) {
        std::fprintf(stderr, "the run did not finish: no completion line in the log\n");
        return 1;
    }
    benchsupport::reportAnswers(answers, askedAt, runSeconds, ringSteps);
    ::TerminateProcess(::GetCurrentProcess(), 0);  // as the program: no engine teardown at exit
    return 0;
}
