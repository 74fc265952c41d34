#pragma once
// Restore of the fixed backup file next to the program into a new database beside it.
#include <string>

#include "core/activity_log.h"
#include "core/installation.h"
#include "core/shell.h"
#include "controls/controls.h"
#include "fbservice/fbservice.h"

class Restore {
public:
    // The request uses the client library's settings of the moment: the profile is not applied.
    Restore(controls::BusyRing& busyRing, fbservice::ClientLibrary& clientLibrary, Shell& shell,
            ActivityLogWriter& log, const Installation& installation);

    // Every outcome is shown to the user: a failure in a box titled "복원실패", a success by the
    // log's completion line.
    void run();

    std::string sourcePath() const;
    std::string targetPath() const;
    // Where the database is built before it gets the target's name.
    std::string scratchPath() const;

private:
    void restore(const std::string& source, const std::string& target);

    controls::BusyRing& busyRing_;
    fbservice::ClientLibrary& clientLibrary_;
    Shell& shell_;
    ActivityLogWriter& log_;
    const Installation& installation_;
    fbservice::RestoreRequest request_;
};
