#pragma once
// What the benchmark programs share: a store installation laid out for a run, and the report of
// how long the window's thread took to answer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchsupport {

inline double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A store installation in `work` as the program finds one: drives/c/vorun/ with the database (a
// hard link where it can: a run only reads it) and the client library under fbclient.dll, and the
// program's folder exe/ with `ini` as its s.ini. Returns false, having said why, when it cannot.
inline bool layOutStoreInstallation(const std::filesystem::path& database, const std::filesystem::path& work,
                                    const std::filesystem::path& client, const char* ini) {
    namespace fs = std::filesystem;
    const fs::path vorun = work / "drives" / "c" / "vorun", exe = work / "exe";
    try {
        fs::create_directories(vorun);
        fs::create_directories(exe);
        std::error_code ec;
        fs::create_hard_link(database, vorun / "vorundb.fdb", ec);
        if (ec) fs::copy_file(database, vorun / "vorundb.fdb");
        fs::create_symlink(client, vorun / "fbclient.dll");
        std::ofstream(exe / "s.ini", std::ios::binary) << ini;
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot lay out the installation: %s\n", e.what());
        return false;
    }
}

// Prints "run_seconds=<s> pings=<n> longest_ms=<ms> p99_ms=<ms> median_ms=<ms> ring_steps=<n>";
// with BENCH_SLOW_MS=<ms> set, also when each slower answer was asked (ms after the start).
inline void reportAnswers(const std::vector<double>& answers, const std::vector<double>& askedAt, double runSeconds, int ringSteps) {
    if (const char* slow = std::getenv("BENCH_SLOW_MS"))
        for (std::size_t i = 0; i < answers.size(); ++i)
            if (answers[i] > std::atof(slow))
                std::fprintf(stderr, "slow answer: %.1f ms, asked %.0f ms after the start\n", answers[i], askedAt[i]);
    std::vector<double> sorted = answers;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    std::printf("run_seconds=%.3f pings=%zu longest_ms=%.1f p99_ms=%.1f median_ms=%.2f ring_steps=%d\n", runSeconds, sorted.size(),
                sorted.empty() ? 0.0 : sorted.back(), at(0.99), at(0.5), ringSteps);
    std::fflush(stdout);
}

} // namespace benchsupport
