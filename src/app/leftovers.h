#pragma once
// What a run, a restore or a settings write leaves behind when the process is killed halfway:
// temporary archives, backup files, the store database's copy, temporary settings files and a
// half-built restore. One copy of the program runs at a time, so at start-up none of them is in
// use, and each would otherwise stay for good (a backup file even blocks the runs of its minute).
// A backup file whose completion record says it is whole is the exception: the service finished
// it and only its archive is missing, so it is archived, not removed.
#include <string>
#include <string_view>
#include <vector>

#include "core/main_state.h"
#include "core/second_destination.h"
#include "platform/clock.h"

namespace leftovers {

// Removes ours, recognised by their exact naming, from the backup folder, the database folder and
// the program's folder, except the complete backup files (and their records), whose names (no
// folder) it returns. Never throws; what cannot be removed stays.
std::vector<std::string> removeAtStartup(const MainState& state, const std::string& exeFolder) noexcept;

// A copy's temporary file in the second destination goes once nothing has written it for this long:
// the folder may be another PC's second destination too, whose copy under way looks the same.
inline constexpr long long kSecondCopyLeftoverSeconds = 60 * 60;
// Removes the copies' temporary files that a kill left in the second destination's folder (a
// program path ending in a separator; empty: none). Never throws. An errand: the folder may not
// answer.
void removeFromSecondDestination(const std::string& folder) noexcept;

// Makes each complete backup file the archive of its own stamp ("<stamp> <base>.zip", written and
// read back as a run's archive is), then removes the file and its record. Where its run's archive
// is in place already (a kill after the rename), the file just goes. Where the archive cannot be
// made, or another archive stands under its name, the file and its record stay for the next start.
// Each archive in place gets its copy in the second destination (secondDestination as s.ini holds
// it; empty: none), as a run's does; how each copy went is returned, in order. Never throws. Long
// work: a job's.
std::vector<SecondCopy> archiveCompleteBackups(const std::string& backupFolder, const std::vector<std::string>& names,
                                               const std::string& secondDestination, platform::Clock& clock) noexcept;

// What a name in the backup folder is to the clean-up.
enum class Kind {
    Other,              // not ours to touch
    BackupFile,         // "<stamp> <base>.fbk"
    TemporaryArchive,   // the archive writer's "<stamp> <base>.zip.tmp-..."
    CompletionRecord,   // "<stamp> <base>.fbk.complete"
    TemporaryRecord,    // its writer's "<stamp> <base>.fbk.complete.tmp-..."
};
Kind kindOf(const std::string& name);

// Whether a name is "<prefix>.tmp-XXXXXX": the six letters and digits a temporary file of ours gets.
bool isTemporaryOf(std::string_view name, std::string_view prefix);

// Whether a name is a whole-file replacement's temporary of `prefix`: "<prefix>.tmp-" and letters,
// digits and dashes (the POSIX writer's six letters and digits, the Windows writer's process and
// tick numbers, "s.ini.tmp-4120-81234567").
bool isReplacementOf(std::string_view name, std::string_view prefix);

} // namespace leftovers
