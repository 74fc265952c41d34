#pragma once
// The run that catches up on the schedule after a start: a PC switched on in the morning, or a
// program started after a pause, gets one run a few minutes after the start when the newest good
// archive is older than the schedule's period, rather than at the next slot. Not at once: the
// store application is starting too. Quiet hours hold it to the next minute outside them; a run
// that ends meanwhile (the schedule's own, or the user's) makes it unneeded. One per start.
#include <optional>

#include "backup/backup_run.h"
#include "core/window_controls.h"
#include "platform/clock.h"

class CatchUp {
public:
    CatchUp(WindowControls& controls, BackupRun& backupRun) : controls_(controls), backupRun_(backupRun) {}

    // At the start: with the schedule on and the newest good archive (its time, none when there
    // is none) older than the schedule's period, a run is due delayMinutes after now. 0: none.
    void arm(const platform::LocalTime& now, const std::optional<platform::LocalTime>& newestGood, int delayMinutes);
    // Each clock minute, on the window's thread. busy: a run, a restore or a trial is under way,
    // and the catch-up waits for the minute after it. newestGood as for arm, read again: an
    // archive made since the start without a run (a complete backup file of a killed run,
    // archived at the start) can make the catch-up unneeded. Returns whether the run was started.
    bool minute(const platform::LocalTime& now, const std::optional<platform::LocalTime>& newestGood, bool busy);
    // A run has ended: whatever it did, the schedule has had its run since the start.
    void cancel() { due_.reset(); }

    bool pending() const { return due_.has_value(); }
    const std::optional<platform::LocalTime>& due() const { return due_; }

private:
    WindowControls& controls_;
    BackupRun& backupRun_;
    std::optional<platform::LocalTime> due_;
};
