#pragma once
// What a run, a restore or a settings write leaves behind when the process is killed halfway:
// temporary archives, backup files, the store database's copy, temporary settings files and a
// half-built restore. One copy of the program runs at a time, so at start-up none of them is in
// use, and each would otherwise stay for good (a backup file even blocks the runs of its minute).
#include <string>

#include "core/main_state.h"

namespace leftovers {

// Removes ours, recognised by their exact naming, from the backup folder, the database folder and
// the program's folder. Never throws; what cannot be removed stays.
void removeAtStartup(const MainState& state, const std::string& exeFolder) noexcept;

// Whether a name in the backup folder is one that only an unfinished run leaves there.
bool isRunLeftover(const std::string& name);

} // namespace leftovers
