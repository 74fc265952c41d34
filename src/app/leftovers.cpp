#include "app/leftovers.h"

#include <string_view>
#include <vector>

#include "backup/completion.h"
#include "backup/second_copy.h"
#include "core/installation.h"
#include "platform/files.h"
#include "zip/verify.h"
#include "zip/zipwriter.h"

namespace leftovers {

std::vector<std::string> removeAtStartup(const MainState& state, const std::string& exeFolder) noexcept {
    std::vector<std::string> complete;
    try {
        const std::string& folder = state.backupFolder;
        std::vector<std::string> entries;
        platform::listFiles(folder, "*", entries);
        for (const std::string& name : entries) {
            switch (kindOf(name)) {
            case Kind::BackupFile:
                if (completion::complete(folder + name))
                    complete.push_back(name);
                else
                    platform::deleteFile(folder + name);  // cut short: nothing in it restores
                break;
            case Kind::TemporaryArchive:
            case Kind::TemporaryRecord:
                platform::deleteFile(folder + name);
                break;
            case Kind::CompletionRecord: {
                // A record whose backup file is gone, or is not the file it vouched for.
                const std::string backupFile = name.substr(0, name.size() - completion::kSuffix.size());
                if (!completion::complete(folder + backupFile)) platform::deleteFile(folder + name);
                break;
            }
            case Kind::Other:
                break;
            }
        }

        platform::deleteFile(state.databaseFolder + std::string(names::kStoreDatabaseCopy));

        // What the whole-file writes of the program's folder leave (the settings, the health record,
        // the sealed service password: "s.ini.tmp-XXXXXX", on Windows "s.ini.tmp-<process>-<tick>"),
        // and a restore's scratch database.
        entries.clear();
        platform::listFiles(exeFolder, "*", entries);
        for (const std::string& name : entries)
            for (std::string_view file :
                 {names::kSettingsFile, names::kHealthRecord, names::kServicePasswordFile, names::kReportAddressFile})
                if (isReplacementOf(name, file)) platform::deleteFile(exeFolder + name);
        platform::deleteFile(exeFolder + std::string(names::kRestoreTarget) + std::string(names::kRestoreScratchSuffix));
    } catch (...) {
        // Start-up goes on; what stays is removed at the next start.
    }
    return complete;
}

void removeFromSecondDestination(const std::string& folder) noexcept {
    try {
        if (folder.empty()) return;
        std::vector<std::string> entries;
        platform::listFiles(folder, "*", entries);
        for (const std::string& name : entries) {
            if (kindOf(name) != Kind::TemporaryArchive) continue;
            // Another PC's copy under way there looks the same: only one long untouched goes.
            const auto age = platform::secondsSinceWritten(folder + name);
            if (age && *age >= kSecondCopyLeftoverSeconds) platform::deleteFile(folder + name);
        }
    } catch (...) {
        // What stays is removed at the next start.
    }
}

std::vector<SecondCopy> archiveCompleteBackups(const std::string& backupFolder, const std::vector<std::string>& names,
                                               const std::string& secondDestination, platform::Clock& clock) noexcept {
    std::vector<SecondCopy> copies;
    const bool copying = !second_destination::folderFor(secondDestination).empty();
    for (const std::string& name : names) {
        try {
            const std::string backupFile = backupFolder + name;
            const auto record = completion::read(backupFile);
            if (!record) continue;
            // "<stamp> <base>.fbk" -> "<stamp> <base>.zip"
            const std::string own =
                name.substr(0, name.size() - names::kBackupExtension.size()) + std::string(names::kArchiveExtension);
            const auto holdsThisBackup = [&](const std::string& archiveName) {
                if (archiveName.empty() || !platform::fileExists(backupFolder + archiveName)) return false;
                try {
                    // Its entry by name, whole and matching its headers: an archive is read back
                    // before it takes its name, so one in place that reads is the run's own.
                    return zip::verifyArchive(backupFolder + archiveName, name).size == record->size;
                } catch (const std::exception&) {
                    return false;
                }
            };
            std::string archive = holdsThisBackup(record->archive) ? record->archive : holdsThisBackup(own) ? own : "";
            if (archive.empty()) {
                // Another archive under the name (one of this minute's, of another run) is never
                // replaced: the backup file then stays as it is.
                if (platform::entryExists(backupFolder + own)) continue;
                zip::Options options;
                options.readBack = true;
                zip::writeSingleEntry(backupFolder + own, backupFile, name, options);
                archive = own;
            }
            platform::deleteFile(completion::recordOf(backupFile));
            platform::deleteFile(backupFile);
            // A run killed once its archive was in place never made its copy either.
            if (copying) copies.push_back(second_copy::copyArchive(backupFolder + archive, secondDestination, clock));
        } catch (...) {
            // Kept, with its record, for the next start.
        }
    }
    return copies;
}

} // namespace leftovers
