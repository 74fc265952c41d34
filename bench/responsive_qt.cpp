// How long the Qt window's thread takes to answer while a whole backup run works: the store
// profile, embedded, as "지금백업" starts it, in the program's own window (offscreen), with the
// worker thread doing the run. A pinging thread makes a blocking queued call to the window's thread
// every 50 ms from the press of the button to the end of the run, and times each answer.
//   bench_responsive_qt DATABASE WORKDIR [CLIENT_LIBRARY]
// Lays out a store installation in WORKDIR as bench_backup_run does. Prints: "run_seconds=<s>
// pings=<n> longest_ms=<ms> p99_ms=<ms> median_ms=<ms> ring_steps=<n>" (ring_steps: how often the
// busy ring turned during the run, drawn by the same thread). Goal: longest_ms <= 100.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMetaObject>

#include "app/app.h"
#include "bench_support.h"
#include "core/worker.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "view_qt/mainwindow.h"
#include "view_qt/qtshell.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using benchsupport::ms;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATABASE WORKDIR [CLIENT_LIBRARY]\n", argv[0]);
        return 2;
    }
    const fs::path database = fs::absolute(argv[1]);
    const fs::path work = fs::absolute(argv[2]);
    const fs::path client = argc > 3 ? fs::path(argv[3]) : fs::path("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
    const fs::path drives = work / "drives", exe = work / "exe";
    if (!benchsupport::layOutStoreInstallation(database, work, client, "[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n"))
        return 1;
    ::setenv("VORUN_DRIVES", drives.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int qtArgc = 1;
    char name[] = "bench_responsive_qt";
    char* qtArgv[] = {name, nullptr};
    QApplication qt(qtArgc, qtArgv);
    view_qt::QtShell shell;
    Worker worker(shell);
    const auto clock = platform::systemClock();
    App app(shell, *clock, Installation{exe.string() + "/", fbservice::servicePasswordFromEnvironment()}, worker);
    view_qt::MainWindow window(app.controls);
    shell.setWindow(&window);
    app.show();
    QApplication::processEvents();

    int ringSteps = 0;
    app.controls.busyRing.observe([&] { ++ringSteps; });

    std::vector<double> answers, askedAt;
    std::atomic<bool> done{false}, pingerEnded{false};
    const auto origin = Clock::now();
    std::thread pinger([&] {
        while (!done) {
            const auto asked = Clock::now();
            QMetaObject::invokeMethod(&qt, [] {}, Qt::BlockingQueuedConnection);
            answers.push_back(ms(Clock::now() - asked));
            askedAt.push_back(ms(asked - origin));
            std::this_thread::sleep_until(asked + std::chrono::milliseconds(50));
        }
        pingerEnded = true;
    });

    const auto start = Clock::now();
    app.controls.backupNowButton.click();
    while (worker.running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double runSeconds = ms(Clock::now() - start) / 1000.0;
    done = true;
    // The last ping may be waiting for this thread's loop.
    while (!pingerEnded) QApplication::processEvents(QEventLoop::AllEvents, 5);
    pinger.join();

    if (app.controls.activityLog.lines().size() < 2) {
        std::fprintf(stderr, "the run did not finish: no completion line in the log\n");
        return 1;
    }
    benchsupport::reportAnswers(answers, askedAt, runSeconds, ringSteps);
    std::_Exit(0);  // as the program: no engine teardown at exit
}
