/*
 * Judges from wall-clock times whether the last good archive is too old, and turns archive names,
 * failure texts and byte counts into values for display. isStale takes its limit from
 * staleAfterMinutes and compares it with the gap between two times, less the quiet hours where
 * they apply. newestArchiveIn lists a folder, reads each name through archiveStamp and keeps the
 * latest by later, so an archive's age comes from its name and not from the file's own date. No
 * state is kept between calls.
 */
#include "health/rules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/archive_name.h"
#include "core/installation.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "schedule/rules.h"

namespace health {

namespace {

constexpr long long kSecondsPerDay = 86400;
// A tool tip or a balloon shows a line, not a report.
constexpr std::size_t kShortReasonChars = 100;

// Year first and second last, so comparing two tuples compares the times in order. The tuple holds
// references into t and must not outlive it.
auto key(const platform::LocalTime& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second); }

// Rounds down where plain division rounds towards zero: -1 second falls on day -1, not day 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The seconds of [from, to) that fall between fromHour and untilHour of any day.
long long secondsInDailyWindow(long long from, long long to, int fromHour, int untilHour) {
    long long total = 0;
    // Starts on the day that holds `from` and clips each day's window to the span. From 20:00 to
    // 08:00 with a window of 18 to 24, the first day gives 4 hours and the second none. A window
    // must lie within one day: with fromHour above untilHour nothing is counted.
    for (long long day = floorDiv(from, kSecondsPerDay); day * kSecondsPerDay < to; ++day) {
        const long long a = std::max(from, day * kSecondsPerDay + fromHour * 3600LL);
        const long long b = std::min(to, day * kSecondsPerDay + untilHour * 3600LL);
        if (b > a) total += b - a;
    }
    return total;
}

std::filesystem::path fsPath(const std::string& programPath) {
    const std::string native = platform::nativePath(programPath);
    // Through char8_t the path takes the bytes as UTF-8 on either system, not in the Windows code
    // page.
    return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

// A size that can't be read counts as 0 instead of throwing, so it doesn't cost newestArchiveIn
// the archive.
std::uintmax_t sizeOf(const std::string& programPath) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(fsPath(programPath), ec);
    return ec ? 0 : size;
}


} // namespace

bool later(const platform::LocalTime& a, const platform::LocalTime& b) { return key(a) > key(b); }

int staleAfterMinutes(ScheduleItem item) {
    const int period = schedule_rules::periodMinutes(item);
    return period > 0 ? 2 * period : 24 * 60;
}

bool isStale(const platform::LocalTime& since, const platform::LocalTime& now, ScheduleItem item, bool quietHours) {
    const long long allowed = staleAfterMinutes(item) * 60LL;
    const long long from = platform::wallSeconds(since);
    const long long to = platform::wallSeconds(now);
    long long elapsed = to - from;
    // Quiet hours only shorten the gap, so one within the limit needs no further look. A `since`
    // after `now` gives a negative gap and ends here too.
    if (elapsed <= allowed) return false;
    if (quietHours && schedule_rules::periodMinutes(item) > 0) {
        const schedule_rules::HourWindow quiet = schedule_rules::quietWindow(item);
        elapsed -= secondsInDailyWindow(from, to, quiet.fromHour, quiet.untilHour);
    }
    // With a 60-minute period the limit is 7200 seconds. From 19:30 to 01:00 is 19800; a quiet
    // window of 20 to 24 takes off 14400, and the 5400 left are not stale.
    return elapsed > allowed;
}

std::string shortReason(std::string_view text) {
    // The first line that says something.
    std::string_view line;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        line = text.substr(0, end);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
            break;
        }
        // Cleared so that a text of blank lines alone gives an empty reason, not its last blanks.
        line = {};
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // Cut at a character boundary of the UTF-8 text.
    std::size_t chars = 0, i = 0;
    for (; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        // Reached only at a byte that starts a character, so i never splits one. Exactly 100
        // characters run to the end and get no ellipsis.
        if (chars == kShortReasonChars) break;
        ++chars;
    }
    if (i == line.size()) return std::string(line);
    return std::string(line.substr(0, i)) + "…";
}

std::string formatSize(std::uintmax_t bytes) {
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, kUnits[unit]);
    return buf;
}

std::optional<platform::LocalTime> archiveStamp(std::string_view name) {
    if (!names::isOurArchiveName(name)) return std::nullopt;
    // Reads ten characters without checking bounds or digits, so the name check has to come first.
    // "2403051430" gives 2024-03-05 14:30.
    const auto two = [&](std::size_t at) { return (name[at] - '0') * 10 + (name[at + 1] - '0'); };
    platform::LocalTime t{2000 + two(0), two(2), two(4), two(6), two(8), 0};
    if (!validTime(t)) return std::nullopt;
    return t;
}

std::optional<GoodArchive> newestArchiveIn(const std::string& folder) {
    // Only a drive folder ("x:\...\"): the empty text the state holds before its defaults would
    // list the current folder.
    if (folder.size() < 3 || folder[1] != ':' || folder.back() != '\\') return std::nullopt;
    std::vector<std::string> names;
    platform::listFiles(folder, names::kArchiveMask, names);
    std::optional<GoodArchive> newest;
    for (const std::string& name : names) {
        const auto stamp = archiveStamp(name);
        // Of two archives with the same stamp the first listed stays. Comparing before the checks
        // below spares disk access for older ones.
        if (!stamp || (newest && !later(*stamp, newest->time))) continue;
        const std::string path = folder + name;
        if (!platform::isRegularFile(path)) continue;
        newest = GoodArchive{path, *stamp, sizeOf(path)};
    }
    return newest;
}

} // namespace health
