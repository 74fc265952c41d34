// The longest silence of the service during healthy requests on a large database, against the
// limit after which a silent request is given up (fbservice::kServiceSilenceLimit): the backup
// (no output: its file's growth is the sign), the restore (its verbose lines and the database's
// growth), the validation and the header read (output only at their end), embedded.
//
//   bench_service_silence DATABASE WORKDIR [CLIENT_LIBRARY]
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "fbservice/fbservice.h"
#include "platform/terminal.h"

namespace {

template <class Request, class Set>
bool measure(const char* name, fbservice::ClientLibrary& library, Set set) {
    Request request;
    request.clientLibrary = &library;
    request.user = "sysdba";
    request.password = fbservice::servicePasswordFromEnvironment();
    set(request);
    const auto start = std::chrono::steady_clock::now();
    try {
        request.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return false;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%-10s seconds=%.2f longest_silence_seconds=%.2f limit_seconds=%lld\n", name, took.count(),
                static_cast<double>(request.longestSilence.count()) / 1000.0,
                static_cast<long long>(request.silenceLimit.count()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATABASE WORKDIR [CLIENT_LIBRARY]\n", argv[0]);
        return 2;
    }
    platform::leaveTerminal();
    const std::string database = argv[1];
    const std::filesystem::path work = argv[2];
    const std::string backup = (work / "silence.fbk").string();
    const std::string restored = (work / "silence.fdb").string();
    std::filesystem::remove(backup);
    std::filesystem::remove(restored);
    fbservice::ClientLibrary library;
    if (argc > 3) library.path = argv[3];

    const bool ok =
        measure<fbservice::BackupRequest>("backup", library, [&](auto& r) { r.database = database; r.backupFile = backup; }) &&
        measure<fbservice::RestoreRequest>("restore", library, [&](auto& r) { r.backupFile = backup; r.database = restored; }) &&
        measure<fbservice::ValidationRequest>("validation", library, [&](auto& r) { r.database = restored; }) &&
        measure<fbservice::HeaderRequest>("header", library, [&](auto& r) { r.database = restored; });
    std::filesystem::remove(backup);
    std::filesystem::remove(restored);
    return ok ? 0 : 1;
}
