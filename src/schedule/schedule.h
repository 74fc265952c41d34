#pragma once
// The backup schedule: the clock's hour and minute events decide when a run starts, and the
// clock's guard keeps one failing reading from stopping the clock.
#include "core/shell.h"
#include "core/window_controls.h"
#include "backup/backup_run.h"
#include "platform/clock.h"
#include "schedule/archive_sweep.h"

class Schedule {
public:
    // Takes the clock model's events.
    Schedule(WindowControls& controls, BackupRun& backupRun, ArchiveSweep& sweep, Shell& shell, platform::Clock& clock);

    // One reading of the clock, as its timer thread asks for it on the window's thread: the local
    // time goes to the clock model under the clock's guard (a failure that leaves a handler is
    // shown in a message box with its text, and the clock goes on).
    void tick();

    // The events apply the rules of schedule/rules.h.
    void onHourChanged(int hour);
    void onMinuteChanged(int minute);

private:
    WindowControls& controls_;
    BackupRun& backupRun_;
    ArchiveSweep& sweep_;
    Shell& shell_;
    platform::Clock& clock_;
};
