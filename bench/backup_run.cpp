// One whole backup run of the store profile, embedded, as the button starts it, timed.
//   bench_backup_run DATABASE WORKDIR [CLIENT_LIBRARY]
// Lays out a store installation in WORKDIR (must be empty or missing): drive c holds
// c/vorun/vorundb.fdb (a hard link to DATABASE, or a copy where no link can be made) and
// c/vorun/fbclient.dll (a link to the client library, by default the system's libfbclient.so.2);
// s.ini chooses the store profile and drive c. Then it presses "지금백업" once and times the run
// alone (the window's creation and the layout are not counted).
// Prints: "seconds=<run> cpu_seconds=<user+system of the run> peak_rss_kib=<k> archive_bytes=<n>
// archive=<path> copy_seconds=<s> readback_seconds=<s>", where copy_seconds is the time of the run's
// database copy (to vorundb_tmp.fdb) on its own, measured after the run on the same file, and
// readback_seconds the time of the archive's read-back on its own (the check the run makes before
// the rename: the archive read and its entry inflated), measured after the run on the archive, still
// in the page cache as it is during the run, inflated from the front on one thread (the run's own
// splits the work over the cores where the writer's flush points allow).
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench_support.h"
#include "core/worker.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "zip/verify.h"

namespace fs = std::filesystem;

namespace {

double processCpuSeconds();

// No window system: a box is the run's failure, written out; what the worker posts is run by the
// main thread's loop (runUntil), as a window's loop would.
class BenchShell : public Shell {
public:
    void showMessage(const std::string& text, const std::string& title) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        ++boxes;
    }
    void showNotice(const std::string& text, const std::string& title, const std::string&) override { showMessage(text, title); }
    void processMessages() override {}
    void bringToFront() override {}
    void quit() override {}
    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            // When the run's work reached each of its steps (taken as it posts, on its thread).
            posts.push_back({std::chrono::steady_clock::now(), processCpuSeconds()});
        }
        wake_.notify_one();
    }
    struct Mark {
        std::chrono::steady_clock::time_point at;
        double cpu;
    };
    std::vector<Mark> posts;
    // Runs posted tasks as they come until done() holds.
    template <class Done>
    void runUntil(Done done) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    int boxes = 0;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The name of an archive's first entry, from its local header (the entry's stamp may be a minute
// before the archive's).
std::string entryNameOf(const fs::path& archive) {
    std::ifstream in(archive, std::ios::binary);
    unsigned char head[30] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::string name(static_cast<std::size_t>(head[26] | head[27] << 8), '\0');
    in.read(name.data(), static_cast<std::streamsize>(name.size()));
    return name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATABASE WORKDIR [CLIENT_LIBRARY]\n", argv[0]);
        return 2;
    }
    const fs::path database = fs::absolute(argv[1]);
    const fs::path work = fs::absolute(argv[2]);
    const fs::path client = argc > 3 ? fs::path(argv[3]) : fs::path("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");

    const fs::path drives = work / "drives", vorun = drives / "c" / "vorun", exe = work / "exe";
    if (!benchsupport::layOutStoreInstallation(database, work, client, "[ON]\r\nFD=1\r\nIP=\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n"))
        return 1;
    ::setenv("VORUN_DRIVES", drives.c_str(), 1);

    BenchShell shell;
    Worker worker(shell);
    const auto clock = platform::systemClock();
    App w(shell, *clock, Installation{exe.string() + "/", fbservice::servicePasswordFromEnvironment()}, worker);
    w.show();

    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const double cpuBefore = cpuSeconds(before);
    const auto start = std::chrono::steady_clock::now();
    w.onBackupNowClicked();
    shell.runUntil([&] { return !worker.running(); });
    const double seconds = secondsSince(start);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);

    std::vector<fs::path> archives;
    for (const auto& e : fs::directory_iterator(drives / "c" / "VORUN_BACKUP")) archives.push_back(e.path());
    if (shell.boxes != 0 || archives.size() != 1 || archives[0].extension() != ".zip") {
        std::fprintf(stderr, "the run did not leave exactly one archive\n");
        return 1;
    }

    // The run's snapshot copy of the database (copy and second read), on its own.
    const auto copyStart = std::chrono::steady_clock::now();
    bool copied = true;
    try {
        platform::copyFileSnapshot((vorun / "vorundb.fdb").string(), (vorun / "copy.fdb").string());
    } catch (const std::exception&) {
        copied = false;
    }
    const double copySeconds = secondsSince(copyStart);
    platform::deleteFile((vorun / "copy.fdb").string());

    // The run's read-back of its archive, on its own.
    const auto readBackStart = std::chrono::steady_clock::now();
    bool readBack = true;
    try {
        zip::verifyArchive(archives[0].string(), entryNameOf(archives[0]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read-back: %s\n", e.what());
        readBack = false;
    }
    const double readBackSeconds = secondsSince(readBackStart);

    // The run's steps, from what its work posted: the ring (the copy and the names done), the
    // hourglass on and off (the service's request, the archive written beside it), the ending
    // (the archive finished: the final compare, the flush, the read-back, the rename, the
    // deletions). Six posts for a store run; each step's wall and CPU seconds.
    std::string steps;
    if (shell.posts.size() == 6) {
        const auto wall = [&](std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
            return std::chrono::duration<double>(b - a).count();
        };
        const auto& p = shell.posts;
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      " step_copy=%.3f/%.3f step_request=%.3f/%.3f step_finish=%.3f/%.3f (wall/cpu seconds)",
                      wall(start, p[0].at), p[0].cpu - cpuBefore, wall(p[1].at, p[4].at), p[4].cpu - p[1].cpu,
                      wall(p[4].at, p[5].at), p[5].cpu - p[4].cpu);
        steps = buf;
    }
    std::printf("seconds=%.3f cpu_seconds=%.3f peak_rss_kib=%ld archive_bytes=%llu archive=%s copy_seconds=%s "
                "readback_seconds=%s%s\n",
                seconds, cpuSeconds(usage) - cpuBefore, usage.ru_maxrss,
                static_cast<unsigned long long>(fs::file_size(archives[0])), archives[0].c_str(),
                copied ? std::to_string(copySeconds).c_str() : "failed",
                readBack ? std::to_string(readBackSeconds).c_str() : "failed", steps.c_str());
    return 0;
}
