#pragma once
// When the schedule starts runs: the period of each choice, the quiet hours in the evening, and
// the minutes at which the clock's events start a run. The schedule's handlers apply them; whoever
// must know them without an event (the health's staleness, a catch-up) asks here.
#include "core/choices.h"

namespace schedule_rules {

// Minutes between two runs of a choice; 0 for a choice that starts none.
int periodMinutes(ScheduleItem item);

// Hours of the day, from fromHour o'clock up to (not including) untilHour o'clock.
struct HourWindow {
    int fromHour = 0;
    int untilHour = 0;
    bool contains(int hour) const { return hour >= fromHour && hour < untilHour; }
};

// Quiet hours rest the hour event from 18 to 22 o'clock and the half-hour rule (the minute
// event's) from 18 to 20 only: the half-hour runs start again at 20:00.
inline constexpr HourWindow kQuietHourEvent{18, 22};
inline constexpr HourWindow kQuietHalfHourRule{18, 20};
// The window in which quiet hours stop a choice's runs.
HourWindow quietWindow(ScheduleItem item);

bool quietForHourEvent(int hour);
bool quietForMinuteEvent(int hour);

// Whether the events start a run at hour:minute under this choice and quiet-hours setting.
bool startsRunAt(ScheduleItem item, bool quietHours, int hour, int minute);

} // namespace schedule_rules
