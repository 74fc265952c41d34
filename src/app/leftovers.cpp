#include "app/leftovers.h"

#include <string_view>
#include <vector>

#include "core/installation.h"
#include "platform/files.h"

namespace leftovers {

namespace {

bool allOf(std::string_view s, bool (*pred)(char)) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "<prefix>.tmp-XXXXXX": the six letters and digits a temporary file of ours gets.
bool isTemporaryOf(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kTmp = ".tmp-";
    return name.size() == prefix.size() + kTmp.size() + 6 && name.substr(0, prefix.size()) == prefix &&
           name.substr(prefix.size(), kTmp.size()) == kTmp && allOf(name.substr(prefix.size() + kTmp.size()), isAlnum);
}

} // namespace

bool isRunLeftover(const std::string& name) {
    // "<stamp> <base>.fbk" and the archive writer's "<stamp> <base>.zip.tmp-XXXXXX".
    const std::string_view n(name);
    if (n.size() < 11 || !allOf(n.substr(0, 10), isDigit) || n[10] != ' ') return false;
    for (std::string_view base : {names::kStoreBase, names::kDeliveryBase}) {
        const std::string_view rest = n.substr(11);
        if (rest.substr(0, base.size()) != base) continue;
        const std::string_view tail = rest.substr(base.size());
        if (tail == names::kBackupExtension) return true;
        if (isTemporaryOf(tail, names::kArchiveExtension)) return true;
    }
    return false;
}

void removeAtStartup(const MainState& state, const std::string& exeFolder) noexcept {
    try {
        std::vector<std::string> entries;
        platform::listFiles(state.backupFolder, "*", entries);
        for (const std::string& name : entries)
            if (isRunLeftover(name)) platform::deleteFile(state.backupFolder + name);

        platform::deleteFile(state.databaseFolder + std::string(names::kStoreDatabaseCopy));

        // The settings writer's "s.ini.tmp-XXXXXX" and a restore's scratch database.
        entries.clear();
        platform::listFiles(exeFolder, "*", entries);
        for (const std::string& name : entries)
            if (isTemporaryOf(name, names::kSettingsFile)) platform::deleteFile(exeFolder + name);
        platform::deleteFile(exeFolder + std::string(names::kRestoreTarget) + std::string(names::kRestoreScratchSuffix));
    } catch (...) {
        // Start-up goes on; what stays is removed at the next start.
    }
}

} // namespace leftovers
