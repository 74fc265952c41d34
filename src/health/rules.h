#pragma once
// The rules the health applies: when no good archive for too long is stale, which archives in the
// backup folder are ours and how new, and how a failure's text and a size are shown in the tray.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/choices.h"
#include "health/record.h"
#include "platform/clock.h"

namespace health {

// Minutes without a good archive after which the state is stale: twice the schedule's period, or
// a day when the schedule is off (or no item is chosen).
int staleAfterMinutes(ScheduleItem item);

// Whether the time from `since` to `now` is longer than the schedule allows. With quiet hours on,
// the hours in which the chosen item starts no run (the schedule's quiet window for it) do not
// count: an evening pause is not a missed backup.
bool isStale(const platform::LocalTime& since, const platform::LocalTime& now, ScheduleItem item, bool quietHours);

// The first line of a failure's text, cut to a length a tool tip or a balloon can show.
std::string shortReason(std::string_view text);
// "12.3 MB" and the like.
std::string formatSize(std::uintmax_t bytes);

// "yymmddhhmm <base>.zip" with one of our two bases: the time its stamp names.
std::optional<platform::LocalTime> archiveStamp(std::string_view name);
// The newest archive of ours in a folder (by the stamp its name begins with), if any.
std::optional<GoodArchive> newestArchiveIn(const std::string& folder);

// Whether a is later than b.
bool later(const platform::LocalTime& a, const platform::LocalTime& b);

} // namespace health
