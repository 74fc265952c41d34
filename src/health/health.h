#pragma once
// The health of the backups, as the tray shows it: good (the newest run succeeded), failed (the
// newest run failed, or the newest archive did not restore in its trial), stale (no good archive
// for longer than twice the schedule's period, 24 hours with the schedule off, counted while the
// program runs). It is derived from the archives in the backup folder and a small record next to
// s.ini, so it survives a restart; a missing or damaged record is rebuilt from the folder.
#include <optional>
#include <string>

#include "core/main_state.h"
#include "core/window_controls.h"
#include "backup/backup_run.h"
#include "controls/controls.h"
#include "health/record.h"
#include "health/rules.h"
#include "platform/clock.h"

namespace health {

class Health {
public:
    // recordPath: the record's program path. The backup folder, the schedule's selection, quiet
    // hours and the trial setting are read from the state and the controls at every evaluation.
    Health(const MainState& state, const WindowControls& controls, controls::TrayIcon& tray, std::string recordPath);

    // Reads the record and the backup folder and shows the result (staleness needs a time: it
    // waits for the first refresh).
    void start();
    // Each clock minute: the folder read again, staleness judged at now. The program counts as
    // running from the first call, or from the end of a run before it.
    void refresh(const platform::LocalTime& now);
    // A run that passed its gates has ended.
    void runEnded(const RunOutcome& outcome);
    // A trial restore has ended.
    void trialEnded(const TrialResult& result);
    // An archive made outside a run (a leftover backup file's) was copied to the second destination.
    void secondCopyEnded(const SecondCopy& copy);
    // The settings changed (the second destination): shown again.
    void show() { publish(); }
    // How the last report to the monitoring service ended (none: reports are off, no line).
    struct Report {
        platform::LocalTime time{};
        bool delivered = false;
        std::string reason;
    };
    void reportEnded(std::optional<Report> report);

    controls::HealthState state() const { return tray_.healthState(); }
    // The last good archive: the newer of the one recorded (while it is still there) and the
    // newest in the backup folder.
    std::optional<GoodArchive> lastGood() const;
    // Whether a trial restore ran on now's day already.
    bool trialRanOn(const platform::LocalTime& now) const;
    const Record& record() const { return record_; }

private:
    void publish();
    void save() noexcept;

    const MainState& state_;
    const WindowControls& controls_;
    controls::TrayIcon& tray_;
    std::string recordPath_;
    Record record_;
    std::optional<GoodArchive> newestInFolder_;
    std::optional<platform::LocalTime> startedAt_;
    std::optional<platform::LocalTime> now_;
    std::optional<Report> report_;
};

} // namespace health
