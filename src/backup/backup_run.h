#pragma once
// One backup run: from its busy guard to the dated zip archive in the backup folder. The settings
// are written and the run's choices taken on the window's thread; the store database's copy, the
// service request and the archive are a job's work, away from it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/activity_log.h"
#include "core/installation.h"
#include "core/jobs.h"
#include "core/main_state.h"
#include "core/second_destination.h"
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
    std::optional<SecondCopy> secondCopy;  // the archive's copy, when a second destination is set
    std::chrono::seconds took{0};    // from its gates to its end, the copy to the second destination included
};

class BackupRun {
public:
    BackupRun(MainState& state, WindowControls& controls, Settings& settings, fbservice::ClientLibrary& clientLibrary,
              Shell& shell, Jobs& jobs, platform::Clock& clock, ActivityLogWriter& log, std::string servicePassword);

    // Returns at once while a run or another job is under way. A failure of the copy, the request
    // or the archive is shown in a box titled "압축실패" (a box that does not wait, one of each
    // kind at a time, for a scheduled run); the run never throws for it, only when its job could
    // not be started. The run's work goes on after this returns; its ending comes on the window's
    // thread.
    void run(RunTrigger trigger);

    // Told on the window's thread when a run has passed its gates (its ring starts), and how every
    // such run ended, before its box (if any) is shown.
    std::function<void()> onStarted;
    std::function<void(const RunOutcome&)> onOutcome;

    // The request as the last run set it up.
    const fbservice::BackupRequest& request() const { return request_; }

    // Seams for tests: where the delivery-agency profile's requests go (the server on this
    // machine, whatever address the settings hold), and how long a request may go without a sign
    // of the service or its server before it is given up.
    std::string serverHost{names::kLoopback};
    std::chrono::seconds silenceLimit = fbservice::kServiceSilenceLimit;

private:
    // What a run works with, taken on the window's thread when it starts: nothing the user
    // changes afterwards reaches it.
    struct Plan {
        RunTrigger trigger = RunTrigger::User;
        bool store = false;
        std::string databaseFolder, databaseFile, backupFolder;
        std::string secondDestination;  // as s.ini held it at the start (empty: none)
    };
    struct RunFiles {
        std::string backupFile;   // the service's output, in the backup folder
        std::string archive;      // the zip archive
        std::string entry;        // the backup file's name inside the archive
        std::string copyFailure;  // why the store database could not be copied, if it could not
    };
    // One run from start to end, shared by its work and its ending.
    struct Job {
        Plan plan;
        bool gated = false;  // stopped at the gate: no ring, no box, no outcome
        RunOutcome outcome;
    };
    void work(Job& job);
    void finish(Job& job);
    RunFiles formNames(const Plan& plan);
    // Fails the run (its copy removed) when the backup folder has less room than the run needs.
    void checkRoom(const Plan& plan);
    void backUpAndArchive(const RunFiles& files, const Plan& plan);
    // databaseCopy: the store profile's copy of the database, deleted once the request has made
    // the backup file (empty: none).
    void runRequestAndArchive(const RunFiles& files, const std::string& databaseCopy);
    void reportFailure(const std::string& text, RunTrigger trigger);

    MainState& state_;
    WindowControls& controls_;
    Settings& settings_;
    fbservice::ClientLibrary& clientLibrary_;
    Shell& shell_;
    Jobs& jobs_;
    platform::Clock& clock_;
    ActivityLogWriter& log_;
    std::string servicePassword_;
    fbservice::BackupRequest request_;
};
