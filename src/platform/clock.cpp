// Calendar arithmetic and stamps on local date and time fields.
#include "platform/clock.h"

#include <cstdio>

namespace platform {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's daysFromCivil); out-of-range
// months and days roll over, so the result is defined for any field values.
long long daysFromCivil(long long y, long long m, long long d) {
    // Carries months outside 1 to 12 into the year: month 14 becomes February of the next year,
    // month 0 December of the one before.
    y += (m - 1) / 12;
    m = (m - 1) % 12 + 1;
    if (m <= 0) {
        m += 12;
        --y;
    }
    // The year is counted from March, which puts the leap day at its very end; January and
    // February belong to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01. For that date era is 4 and doe 135080, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, by the same March-based years. Day 0 gives era 4, yoe 369, doy 306
// and mp 10, which come back as 1970-01-01.
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Stays within 0 to 99 for negative values too (-1 gives 99), so each field prints as exactly two
// digits and the stamps keep their length.
int twoDigits(int v) { return ((v % 100) + 100) % 100; }

} // namespace

LocalTime addMinutes(const LocalTime& t, long long minutes) {
    const long long total =
        daysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60LL + t.minute + minutes;
    // Rounding down keeps inDay within 0 to 1439 for times before 1970 as well. Taking 30 minutes
    // from 00:10 leaves the total 20 short of the day's start: the day before, minute 1420, which
    // is 23:40.
    const long long days = floorDiv(total, 1440);
    const long long inDay = total - days * 1440;
    // Copied first so that the seconds carry over unchanged.
    LocalTime r = t;
    civilFromDays(days, r.year, r.month, r.day);
    r.hour = static_cast<int>(inDay / 60);
    r.minute = static_cast<int>(inDay % 60);
    return r;
}

long long wallSeconds(const LocalTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
}

LocalTime addHours(const LocalTime& t, long long hours) { return addMinutes(t, hours * 60); }

std::string formatYymmddhhmm(const LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d", twoDigits(t.year), twoDigits(t.month),
                  twoDigits(t.day), twoDigits(t.hour), twoDigits(t.minute));
    return buf;
}

std::string formatYymmdd(const LocalTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", twoDigits(t.year), twoDigits(t.month), twoDigits(t.day));
    return buf;
}

std::string formatLogStamp(const LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d", twoDigits(t.year), twoDigits(t.month),
                  twoDigits(t.day), twoDigits(t.hour), twoDigits(t.minute));
    return buf;
}

} // namespace platform
