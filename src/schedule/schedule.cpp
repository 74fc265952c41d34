#include "schedule/schedule.h"

#include <exception>
#include <string>

#include "app/texts.h"

namespace {

constexpr int kNoon = 12;

// Quiet hours: the hour event rests from 18 to 21 o'clock, the minute event at 18 and 19 only
// (the half-hour rule runs again from 20:00).
bool quietForHourEvent(int hour) { return hour >= 18 && hour <= 21; }
bool quietForMinuteEvent(int hour) { return hour == 18 || hour == 19; }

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
        if (controls_.quietHoursCheck.checked() && quietForHourEvent(controls_.clock.hour())) return;
        // The selection is read at every event, so an unsaved change counts at once.
        switch (controls_.scheduleItem()) {
        case ScheduleItem::Every4Hours:
            if (hour % 4 == 0) backupRun_.run(RunTrigger::Schedule);
            break;
        case ScheduleItem::Every3Hours:
            if (hour % 3 == 0) backupRun_.run(RunTrigger::Schedule);
            break;
        case ScheduleItem::Every2Hours:
            if (hour % 2 == 0) backupRun_.run(RunTrigger::Schedule);
            break;
        case ScheduleItem::EveryHour:
            backupRun_.run(RunTrigger::Schedule);
            break;
        default:
            break;
        }
    } catch (...) {
        // A scheduled run that fails on its way out must not cost the day its noon sweep.
    }
    // Outside the guard: a failure of the sweep's own set-up reaches the clock's guard.
    if (hour == kNoon) sweep_.atNoon();
}

void Schedule::onMinuteChanged(int minute) {
    if (controls_.quietHoursCheck.checked() && quietForMinuteEvent(controls_.clock.hour())) return;
    if (controls_.scheduleItem() == ScheduleItem::Every30Minutes && (minute == 0 || minute == 30)) backupRun_.run(RunTrigger::Schedule);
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
