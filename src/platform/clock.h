#pragma once
// Local date and time from one injectable source, so tests set the time instead of waiting for it.
#include <memory>
#include <string>

namespace platform {

struct LocalTime {
    int year = 1970;  // four digits
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;

    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
};

std::unique_ptr<Clock> systemClock();

// Plain calendar arithmetic, no daylight-saving correction.
LocalTime addHours(const LocalTime& t, long long hours);
LocalTime addMinutes(const LocalTime& t, long long minutes);
// Wall-clock seconds since 1970-01-01 00:00 of the same calendar: what the program compares are
// the clock's own readings, so no time zone enters.
long long wallSeconds(const LocalTime& t);

// Two-digit fields: "YYMMDDHHMM", "YYMMDD", "YY-MM-DD HH:MM".
std::string formatYymmddhhmm(const LocalTime& t);
std::string formatYymmdd(const LocalTime& t);
std::string formatLogStamp(const LocalTime& t);

} // namespace platform
