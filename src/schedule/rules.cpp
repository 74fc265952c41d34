/*
 * Turns a schedule choice and a time of day into whether a run starts, by arithmetic alone:
 * nothing is stored, so an answer depends only on its arguments.
 */
#include "schedule/rules.h"

namespace schedule_rules {

int periodMinutes(ScheduleItem item) {
    switch (item) {
    case ScheduleItem::Every30Minutes: return 30;
    case ScheduleItem::EveryHour: return 60;
    case ScheduleItem::Every2Hours: return 120;
    case ScheduleItem::Every3Hours: return 180;
    case ScheduleItem::Every4Hours: return 240;
    default: return 0;
    }
}

HourWindow quietWindow(ScheduleItem item) {
    return item == ScheduleItem::Every30Minutes ? kQuietHalfHourRule : kQuietHourEvent;
}

bool quietForHourEvent(int hour) { return kQuietHourEvent.contains(hour); }
bool quietForMinuteEvent(int hour) { return kQuietHalfHourRule.contains(hour); }

bool startsRunAt(ScheduleItem item, bool quietHours, int hour, int minute) {
    // The half-hour choice must leave here: its 30 / 60 would be a zero divisor below.
    if (item == ScheduleItem::Every30Minutes)
        return (minute == 0 || minute == 30) && !(quietHours && quietForMinuteEvent(hour));
    if (minute != 0 || (quietHours && quietForHourEvent(hour))) return false;
    const int period = periodMinutes(item);
    // Hours count from midnight: a period of 180 gives 3, so runs start at 0, 3, 6 and on to 21. A
    // period of 0 stops before the division.
    return period > 0 && hour % (period / 60) == 0;
}

} // namespace schedule_rules
