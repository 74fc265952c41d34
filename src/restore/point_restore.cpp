#include "restore/point_restore.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "backup/free_space.h"
#include "core/installation.h"
#include "core/texts.h"
#include "health/trial_restore.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "zip/extract.h"

namespace point_restore {

namespace {

constexpr std::string_view kRestoredMark = "_restored_";
constexpr std::string_view kScratchSuffix = ".restoring";

// Thrown through the unpacking when the user cancels: not an Error, so that it leaves it as it is.
struct StopUnpacking {};

std::size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string folderOf(const std::string& path) {
    const std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// The database's name without its extension ("vorundb"), "database" beyond ASCII.
std::string baseOf(const std::string& liveDatabase) {
    const std::size_t slash = lastSeparator(liveDatabase);
    std::string name = slash == std::string::npos ? liveDatabase : liveDatabase.substr(slash + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() || !ascii(name) ? std::string("database") : name;
}

// The scratch name of a database under construction, and of the backup file unpacked beside it.
std::string scratchDatabase(const std::string& name) { return name + std::string(kScratchSuffix); }
std::string scratchBackupFile(const std::string& name) {
    return name.substr(0, name.size() - 4) + std::string(names::kBackupExtension) + std::string(kScratchSuffix);
}

// Removes a file the engine may still hold for a moment (Windows refuses to delete an open file).
void removeSoon(const std::string& path) noexcept {
    for (int i = 0; i < 50 && platform::entryExists(path); ++i) {
        if (platform::deleteFile(path)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

Cancelled::Cancelled() : platform::Error(std::string(texts::kRestoreCancelled)) {}

std::string restoredName(const std::string& liveDatabase, std::string_view archiveName) {
    const std::size_t slash = lastSeparator(archiveName);
    if (slash != std::string_view::npos) archiveName.remove_prefix(slash + 1);
    std::string stamp(archiveName.substr(0, std::min<std::size_t>(10, archiveName.size())));
    if (stamp.size() != 10 || !ascii(stamp)) stamp = "archive";
    const std::string first = folderOf(liveDatabase) + baseOf(liveDatabase) + std::string(kRestoredMark) + stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::string name = first + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".fdb";
        if (!platform::entryExists(name) && !platform::entryExists(scratchDatabase(name)) &&
            !platform::entryExists(scratchBackupFile(name)))
            return name;
    }
    throw platform::Error(std::string(texts::kRestoreNoFreeName) + first + ".fdb");
}

std::string restoreBeside(const Plan& plan, const std::function<void(const Progress&)>& progress,
                          const std::atomic<bool>& cancel) {
    const auto tell = [&](const Progress& p) {
        if (progress) progress(p);
    };
    if (cancel) throw Cancelled();
    const std::string folder = folderOf(plan.liveDatabase);
    // The backup file and the database restored from it, beside the live one, on its drive.
    const auto declared = zip::declaredEntrySize(plan.archive);
    if (declared) free_space::requireRoom(folder, free_space::neededForTrial(*declared), free_space::Work::Restore);

    const std::string name = restoredName(plan.liveDatabase, plan.archive);
    const std::string database = scratchDatabase(name);
    const std::string backupFile = scratchBackupFile(name);
    // Whatever happens from here, the scratch files go (the database under construction only
    // once the engine has let go of it).
    struct Scratch {
        std::vector<std::string> files;
        bool keep = false;
        ~Scratch() {
            if (keep) return;
            for (const std::string& f : files) removeSoon(f);
        }
    } scratch{{backupFile, database}};

    tell({Stage::Unpacking, 0, declared.value_or(0), {}});
    try {
        // The server reads it as its own user, as it reads the database beside it: protected as
        // that folder protects its files. The embedded engine reads it as this user: its own alone.
        zip::extractSingleEntry(
            plan.archive, backupFile,
            [&](std::uint64_t written) {
                if (cancel) throw StopUnpacking{};
                tell({Stage::Unpacking, written, declared.value_or(written), {}});
            },
            plan.server);
    } catch (const StopUnpacking&) {
        throw Cancelled();
    }
    if (cancel) throw Cancelled();

    fbservice::RestoreRequest request;
    request.clientLibrary = plan.clientLibrary;
    plan.clientLibrary->release();
    request.protocol = plan.server ? fbservice::Protocol::TcpIp : fbservice::Protocol::Local;
    request.host = plan.server ? plan.host : std::string();
    request.user = plan.user;
    request.password = plan.password;
    request.silenceLimit = plan.silenceLimit;
    request.options = fbservice::RestoreOption::Create;
    request.database = database;
    request.backupFile = backupFile;
    // A restore under way cannot be stopped inside the engine: a cancel is taken at its end, and
    // what it made is removed then.
    request.onLine = [&](const std::string& line) { tell({Stage::Restoring, 0, 0, line}); };
    tell({Stage::Restoring, 0, 0, {}});
    request.run();
    platform::deleteFile(backupFile);
    if (cancel) throw Cancelled();

    tell({Stage::Checking, 0, 0, {}});
    request.onLine = {};
    health::checkRestoredDatabase(request, database);
    if (cancel) throw Cancelled();

    platform::renameNoReplace(database, name);
    scratch.keep = true;
    return name;
}

void removeLeftovers(const std::string& databaseFolder) noexcept {
    try {
        std::vector<std::string> found;
        platform::listFiles(databaseFolder, "*" + std::string(kRestoredMark) + "*" + std::string(kScratchSuffix), found);
        for (const std::string& file : found) {
            // Only ours: "<name>_restored_<…>.fdb.restoring" or ".fbk.restoring".
            const bool database = file.ends_with(".fdb" + std::string(kScratchSuffix));
            const bool backup = file.ends_with(std::string(names::kBackupExtension) + std::string(kScratchSuffix));
            if ((database || backup) && platform::isRegularFile(databaseFolder + file)) platform::deleteFile(databaseFolder + file);
        }
    } catch (...) {
        // Tried again at the next start.
    }
}

} // namespace point_restore
