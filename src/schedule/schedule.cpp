#include "schedule/schedule.h"

#include <exception>
#include <string>

#include "core/texts.h"
#include "schedule/rules.h"

namespace {

constexpr int kNoon = 12;

} // namespace

Schedule::Schedule(WindowControls& controls, BackupRun& backupRun, ArchiveSweep& sweep, Shell& shell,
                   platform::Clock& clock)
    : controls_(controls), backupRun_(backupRun), sweep_(sweep), shell_(shell), clock_(clock) {
    controls_.clock.onHourChanged = [this](int hour) { onHourChanged(hour); };
    controls_.clock.onMinuteChanged = [this](int minute) { onMinuteChanged(minute); };
}

void Schedule::onHourChanged(int hour) {
    try {
        // Quiet hours end the handler at once, a noon sweep included. The hour comes from the
        // clock's current reading, which within one reading is the event's hour.
        if (controls_.quietHoursCheck.checked() && schedule_rules::quietForHourEvent(controls_.clock.hour())) return;
        // The selection is read at every event, so an unsaved change counts at once. The
        // half-hour item's runs are the minute event's.
        const ScheduleItem item = controls_.scheduleItem();
        if (item != ScheduleItem::Every30Minutes && schedule_rules::startsRunAt(item, false, hour, 0)) backupRun_.run(RunTrigger::Schedule);
    } catch (...) {
        // A scheduled run that fails on its way out must not cost the day its noon sweep.
    }
    // Outside the guard: a failure of the sweep's own set-up reaches the clock's guard.
    if (hour == kNoon) sweep_.atNoon();
}

void Schedule::onMinuteChanged(int minute) {
    const ScheduleItem item = controls_.scheduleItem();
    if (item == ScheduleItem::Every30Minutes &&
        schedule_rules::startsRunAt(item, controls_.quietHoursCheck.checked(), controls_.clock.hour(), minute))
        backupRun_.run(RunTrigger::Schedule);
}

void Schedule::tick() {
    // The clock's guard: a failure that leaves a handler is reported, in a box that does not hold
    // the clock, and the next reading comes as usual.
    try {
        controls_.clock.reading(clock_.now());
    } catch (const std::exception& e) {
        shell_.showNotice(e.what(), controls_.window.caption);
    } catch (...) {
        shell_.showNotice(std::string(texts::kUnknownFailure), controls_.window.caption);
    }
}
