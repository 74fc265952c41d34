#pragma once
// Restore of the fixed backup file next to the program into a new database beside it. The source
// is looked at on the window's thread; the request is a job's work, away from it.
#include <string>

#include "core/activity_log.h"
#include "core/installation.h"
#include "core/jobs.h"
#include "core/main_state.h"
#include "core/shell.h"
#include "controls/controls.h"
#include "fbservice/fbservice.h"

class Restore {
public:
    // The request uses the client library's settings of the moment: the profile is not applied.
    Restore(const MainState& state, controls::BusyRing& busyRing, fbservice::ClientLibrary& clientLibrary, Shell& shell,
            Jobs& jobs, ActivityLogWriter& log, const Installation& installation);

    // Every outcome is shown to the user: a failure in a box titled "복원실패", a success by the
    // log's completion line. Nothing while another job is under way. The request goes on after
    // this returns; its ending comes on the window's thread.
    void run();

    std::string sourcePath() const;
    std::string targetPath() const;
    // Where the database is built before it gets the target's name.
    std::string scratchPath() const;

private:
    void restore(const std::string& source, const std::string& target);

    const MainState& state_;
    controls::BusyRing& busyRing_;
    fbservice::ClientLibrary& clientLibrary_;
    Shell& shell_;
    Jobs& jobs_;
    ActivityLogWriter& log_;
    const Installation& installation_;
    fbservice::RestoreRequest request_;
};
