#include "health/daily_trial.h"

#include <memory>
#include <utility>

#include "core/installation.h"
#include "schedule/rules.h"

namespace health {

bool DailyTrial::deferred(std::function<void()> command) {
    // The day's trial is the program's own quiet work: the user's command waits for its end and
    // runs then, as a click did while the trial held the window's thread.
    if (!running_) return false;
    kept_.push_back(std::move(command));
    return true;
}

bool DailyTrial::due(const platform::LocalTime& now) const {
    if (!state_.trialRestore || health_.trialRanOn(now)) return false;
    // Never beside a backup run or the restore command (the ring stands while either works).
    if (running_ || state_.backupRunning || jobs_.running()) return false;
    // Only while the clock's last reading is this minute: when a run held the thread past it, the
    // schedule has yet to see the minutes since, and the trial waits for the next reading.
    if (now.hour != controls_.clock.hour() || now.minute != controls_.clock.minute()) return false;
    return !(controls_.quietHoursCheck.checked() && schedule_rules::quietForHourEvent(now.hour));
}

void DailyTrial::startIfDue(const platform::LocalTime& now) {
    if (!due(now)) return;
    const auto archive = health_.lastGood();
    if (!archive) return;
    // A store archive is restored by the library that made it, the store application's own,
    // embedded (after a restart no run has named it yet).
    if (controls_.storeProfileChosen()) {
        clientLibrary_.path = names::kStoreClientLibraryFile;
        clientLibrary_.embedded = true;
    }
    auto result = std::make_shared<TrialResult>();
    running_ = true;
    try {
        jobs_.start([this, result, path = archive->path, now] { *result = restore_.run(path, now); },
                    [this, result, now] { ended(*result, now); });
    } catch (...) {
        running_ = false;
        throw;
    }
}

void DailyTrial::ended(const TrialResult& result, const platform::LocalTime& start) {
    running_ = false;
    try {
        health_.trialEnded(result);
        if (onResult) onResult(result);
    } catch (...) {
        // The tray's account must never cost a scheduled run.
    }
    // The program ends once the trial is over: no new work starts.
    if (closing && closing()) {
        kept_.clear();
        return;
    }
    // A backup must never be lost to the trial.
    try {
        if (onEnded) onEnded(start);
    } catch (...) {
        // The clock is read again at the next tick.
    }
    // Then what the user asked for meanwhile, in order (a command that finds a run under way is
    // refused as ever).
    for (auto& command : std::exchange(kept_, {})) command();
}

} // namespace health
