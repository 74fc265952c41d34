#include "app/leftovers.h"

#include <regex>
#include <vector>

#include "app/installation.h"
#include "platform/files.h"

namespace leftovers {

namespace {

void removeMatching(const std::string& folder, const std::regex& pattern) {
    std::vector<std::string> names;
    platform::listFiles(folder, "*", names);
    for (const std::string& name : names)
        if (std::regex_match(name, pattern)) platform::deleteFile(folder + name);
}

} // namespace

bool isRunLeftover(const std::string& name) {
    // "<stamp> <base>.fbk" and the archive writer's "<stamp> <base>.zip.tmp-XXXXXX".
    static const std::regex pattern(R"([0-9]{10} (vorundb|deliver_center)\.(fbk|zip\.tmp-[A-Za-z0-9]{6}))");
    return std::regex_match(name, pattern);
}

void removeAtStartup(const MainState& state, const std::string& exeFolder) noexcept {
    try {
        std::vector<std::string> names;
        platform::listFiles(state.backupFolder, "*", names);
        for (const std::string& name : names)
            if (isRunLeftover(name)) platform::deleteFile(state.backupFolder + name);

        platform::deleteFile(state.databaseFolder + std::string(names::kStoreDatabaseCopy));

        // The settings writer's "s.ini.tmp-XXXXXX" and a restore's scratch database.
        removeMatching(exeFolder, std::regex(R"(s\.ini\.tmp-[A-Za-z0-9]{6})"));
        platform::deleteFile(exeFolder + std::string(names::kRestoreTarget) + std::string(names::kRestoreScratchSuffix));
    } catch (...) {
        // Start-up goes on; what stays is removed at the next start.
    }
}

} // namespace leftovers
