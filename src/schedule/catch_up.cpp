#include "schedule/catch_up.h"

#include "schedule/rules.h"

namespace {

// Whole minutes from a to b (negative when b comes first).
long long minutesBetween(const platform::LocalTime& a, const platform::LocalTime& b) {
    return (platform::wallSeconds(b) - platform::wallSeconds(a)) / 60;
}

} // namespace

void CatchUp::arm(const platform::LocalTime& now, const std::optional<platform::LocalTime>& newestGood,
                  int delayMinutes) {
    due_.reset();
    if (delayMinutes <= 0) return;
    const int period = schedule_rules::periodMinutes(controls_.scheduleItem());
    if (period == 0) return;
    // An archive stamped later than now (a clock set back) counts as new: nothing to catch up.
    if (newestGood && minutesBetween(*newestGood, now) < period) return;
    due_ = platform::addMinutes(now, delayMinutes);
}

bool CatchUp::minute(const platform::LocalTime& now, const std::optional<platform::LocalTime>& newestGood,
                     bool busy) {
    if (!due_ || busy || platform::wallSeconds(now) < platform::wallSeconds(*due_)) return false;
    const ScheduleItem item = controls_.scheduleItem();
    const int period = schedule_rules::periodMinutes(item);
    // The schedule turned off since the start wants no run, nor does an archive within the period.
    if (period == 0 || (newestGood && minutesBetween(*newestGood, now) < period)) {
        due_.reset();
        return false;
    }
    if (controls_.quietHoursCheck.checked() && schedule_rules::quietWindow(item).contains(now.hour)) return false;
    due_.reset();
    backupRun_.run(RunTrigger::Schedule);
    return true;
}
