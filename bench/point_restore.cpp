// A restore point brought back and put in place, timed: "archive chosen → database in place and
// proven", as the restore window's 복원 then 바꾸기 do it, for the store profile, embedded.
//   bench_point_restore ARCHIVE WORKDIR [CLIENT_LIBRARY]
// ARCHIVE is named as the program names its archives ("<yyMMddHHmm> vorundb.zip", one entry).
// Lays out a store installation in WORKDIR (must be empty or missing) whose live database is a
// small one made here, then restores the archive beside it (unpacked with its CRC-32 checked, the
// service's restore, create-only; the daily trial's checks: validation, the header, no inactive
// index) and swaps it in (nobody using the live one proven, the old file kept under its new name,
// one attach after).
// Prints: "seconds=<all> unpack_seconds=<s> restore_seconds=<s> check_seconds=<s> swap_seconds=<s>
// cpu_seconds=<s> peak_rss_kib=<k> database_bytes=<n>".
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "restore/point_restore.h"
#include "restore/swap_in.h"

namespace fs = std::filesystem;

namespace {

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE WORKDIR [CLIENT_LIBRARY]\n", argv[0]);
        return 2;
    }
    const fs::path archive = fs::absolute(argv[1]);
    const fs::path work = fs::absolute(argv[2]);
    const fs::path client = argc > 3 ? fs::path(argv[3]) : fs::path("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
    const fs::path drives = work / "drives", vorun = drives / "c" / "vorun";
    const char* live = std::getenv("BENCH_LIVE_DATABASE");
    if (!live) {
        std::fprintf(stderr, "BENCH_LIVE_DATABASE: the live database to lay out (a small one)\n");
        return 2;
    }
    if (!benchsupport::layOutStoreInstallation(live, work, client, "[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\n")) return 1;
    ::setenv("VORUN_DRIVES", drives.c_str(), 1);

    fbservice::ClientLibrary library;
    library.path = "C:\\vorun\\fbclient.dll";
    library.embedded = true;

    point_restore::Plan plan;
    plan.archive = archive.string();
    plan.liveDatabase = "c:\\vorun\\vorundb.fdb";
    plan.clientLibrary = &library;
    plan.user = "sysdba";
    plan.password = fbservice::servicePasswordFromEnvironment();

    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto restoring = start, checking = start;
    bool sawRestoring = false, sawChecking = false;
    const std::atomic<bool> cancel{false};
    std::string restored;
    try {
        restored = point_restore::restoreBeside(
            plan,
            [&](const point_restore::Progress& p) {
                if (p.stage == point_restore::Stage::Restoring && !sawRestoring) {
                    sawRestoring = true;
                    restoring = std::chrono::steady_clock::now();
                }
                if (p.stage == point_restore::Stage::Checking && !sawChecking) {
                    sawChecking = true;
                    checking = std::chrono::steady_clock::now();
                }
            },
            cancel);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "restore: %s\n", e.what());
        return 1;
    }
    const auto restoredAt = std::chrono::steady_clock::now();

    swap_in::Plan swap;
    swap.liveDatabase = plan.liveDatabase;
    swap.restoredDatabase = restored;
    swap.clientLibrary = &library;
    swap.user = plan.user;
    swap.password = plan.password;
    try {
        swap_in::swapIn(swap, platform::systemClock()->now());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swap: %s\n", e.what());
        return 1;
    }
    const auto end = std::chrono::steady_clock::now();

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.3f unpack_seconds=%.3f restore_seconds=%.3f check_seconds=%.3f swap_seconds=%.3f cpu_seconds=%.3f "
                "peak_rss_kib=%ld database_bytes=%llu\n",
                between(start, end), between(start, restoring), between(restoring, checking), between(checking, restoredAt),
                between(restoredAt, end), cpuSeconds() - cpuBefore, usage.ru_maxrss,
                static_cast<unsigned long long>(fs::file_size(vorun / "vorundb.fdb")));
    return 0;
}
