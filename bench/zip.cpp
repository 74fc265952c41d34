// Writes one archive with the zip writer and reports the wall time and the peak memory.
//   bench_zip ARCHIVE FILE [THREADS [CHUNK_KIB]]
// Prints: "seconds=<s> peak_rss_kib=<k> archive_bytes=<n>".
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zip/zipwriter.h"

// Times a single zip::writeSingleEntry call between two steady-clock readings and asks the system
// for peak memory and archive size only afterwards, so neither query counts in the seconds.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE FILE [THREADS [CHUNK_KIB]]\n", argv[0]);
        return 2;
    }
    const std::string archive = argv[1], file = argv[2];
    zip::Options options;
    if (argc > 3) options.threads = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    // Given in KiB, stored in bytes: 256 becomes 262144; text without leading digits becomes 0.
    if (argc > 4) options.chunk = std::strtoul(argv[4], nullptr, 10) * 1024;

    // "/data/a.fdb" gives "a.fdb"; without a slash, npos + 1 wraps to 0 and the whole name stays.
    std::string entry = file.substr(file.find_last_of('/') + 1);
    const auto start = std::chrono::steady_clock::now();
    try {
        zip::writeSingleEntry(archive, file, entry, options);
    } catch (const zip::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    // The peak covers the whole process so far, not just the write.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    struct stat st {};
    ::stat(archive.c_str(), &st);
    std::printf("seconds=%.3f peak_rss_kib=%ld archive_bytes=%lld\n", elapsed.count(), usage.ru_maxrss,
                static_cast<long long>(st.st_size));
    return 0;
}
