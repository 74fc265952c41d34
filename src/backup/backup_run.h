#pragma once
// One backup run: from its busy guard to the dated zip archive in the backup folder.
#include <cstdint>
#include <functional>
#include <string>

#include "core/activity_log.h"
#include "core/main_state.h"
#include "core/shell.h"
#include "core/window_controls.h"
#include "fbservice/fbservice.h"
#include "platform/clock.h"
#include "settings/settings.h"

// Who started a run: its failure box waits for the user only when the user started it.
enum class RunTrigger { User, Schedule };

// How a run that passed its gates ended. A run stopped at a gate (busy, a backup file of this
// minute already there) has no outcome.
struct RunOutcome {
    bool succeeded = false;
    platform::LocalTime finished{};  // the clock's reading when the run ended
    std::string archive;             // the archive's full name (a success)
    std::uintmax_t archiveSize = 0;  // its size in bytes (a success)
    std::string reason;              // the failure's text, as the box shows it (a failure)
};

class BackupRun {
public:
    BackupRun(MainState& state, WindowControls& controls, Settings& settings, fbservice::ClientLibrary& clientLibrary,
              Shell& shell, platform::Clock& clock, ActivityLogWriter& log, std::string servicePassword);

    // Returns at once while a run is under way. A failure of the copy, the request or the archive
    // is shown in a box titled "압축실패" (a box that does not wait for a scheduled run); the run
    // never throws for it.
    void run(RunTrigger trigger);

    // Told how every run that passed its gates ended, after its box (if any) was shown.
    std::function<void(const RunOutcome&)> onOutcome;

    // The request as the last run set it up.
    const fbservice::BackupRequest& request() const { return request_; }

private:
    struct RunFiles {
        std::string backupFile;   // the service's output, in the backup folder
        std::string archive;      // the zip archive
        std::string entry;        // the backup file's name inside the archive
        std::string copyFailure;  // why the store database could not be copied, if it could not
    };
    RunFiles formNames(bool store);
    void backUpAndArchive(const RunFiles& files, bool store);
    void runRequestAndArchive(const RunFiles& files);
    void reportFailure(const std::string& text, RunTrigger trigger);

    MainState& state_;
    WindowControls& controls_;
    Settings& settings_;
    fbservice::ClientLibrary& clientLibrary_;
    Shell& shell_;
    platform::Clock& clock_;
    std::string servicePassword_;
    fbservice::BackupRequest request_;
};
