#pragma once
// The health of the backups, as the tray shows it: good (the newest run succeeded), failed (the
// newest run failed, or the newest archive did not restore in its trial), stale (no good archive
// for longer than twice the schedule's period, 24 hours with the schedule off, counted while the
// program runs). It is derived from the archives in the backup folder and a small record next to
// s.ini, so it survives a restart; a missing or damaged record is rebuilt from the folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/main_state.h"
#include "core/window_controls.h"
#include "backup/backup_run.h"
#include "controls/tray_health.h"
#include "platform/clock.h"

namespace health {

struct GoodArchive {
    std::string path;  // program path of the archive
    platform::LocalTime time{};
    std::uintmax_t size = 0;
    friend bool operator==(const GoodArchive&, const GoodArchive&) = default;
};

struct Failure {
    platform::LocalTime time{};
    std::string reason;
    friend bool operator==(const Failure&, const Failure&) = default;
};

struct TrialResult {
    platform::LocalTime time{};
    bool passed = false;
    std::string archive;  // program path of the archive it restored
    std::string reason;   // why it failed
    friend bool operator==(const TrialResult&, const TrialResult&) = default;
};

// What the record keeps between starts. Each part is there or not as a whole.
struct Record {
    std::optional<GoodArchive> good;
    std::optional<Failure> failure;
    std::optional<TrialResult> trial;
    friend bool operator==(const Record&, const Record&) = default;
};

// The record's text: "KEY=value" lines under "[HEALTH]", UTF-8, CRLF; line breaks and
// backslashes in a value escaped.
std::string formatRecord(const Record& record);
// Never throws: a part whose fields are missing or do not read is left out, anything else ignored.
Record parseRecord(std::string_view text);

// Minutes without a good archive after which the state is stale: twice the schedule's period, or
// a day when the schedule is off (or no item is chosen).
int staleAfterMinutes(ScheduleItem item);

// Whether the time from `since` to `now` is longer than the schedule allows. With quiet hours on,
// the hours in which the chosen item starts no run (18 to 22 o'clock; 18 to 20 for the half-hour
// item) do not count: an evening pause is not a missed backup.
bool isStale(const platform::LocalTime& since, const platform::LocalTime& now, ScheduleItem item, bool quietHours);

// The first line of a failure's text, cut to a length a tool tip or a balloon can show.
std::string shortReason(std::string_view text);
// "12.3 MB" and the like.
std::string formatSize(std::uintmax_t bytes);

// The newest archive of ours in a folder (by the stamp its name begins with), if any.
std::optional<GoodArchive> newestArchiveIn(const std::string& folder);

class Health {
public:
    // recordPath: the record's program path. The backup folder, the schedule's selection, quiet
    // hours and the trial setting are read from the state and the controls at every evaluation.
    Health(const MainState& state, const WindowControls& controls, controls::TrayHealth& tray, std::string recordPath);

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

    controls::HealthState state() const { return tray_.state(); }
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
    controls::TrayHealth& tray_;
    std::string recordPath_;
    Record record_;
    std::optional<GoodArchive> newestInFolder_;
    std::optional<platform::LocalTime> startedAt_;
    std::optional<platform::LocalTime> now_;
};

} // namespace health
