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

std::unique_ptr<Clock> system_clock();

// Plain calendar arithmetic, no daylight-saving correction.
LocalTime add_hours(const LocalTime& t, long long hours);
LocalTime add_minutes(const LocalTime& t, long long minutes);

// Two-digit fields: "YYMMDDHHMM", "YYMMDD", "YY-MM-DD HH:MM".
std::string stamp_yymmddhhmm(const LocalTime& t);
std::string stamp_yymmdd(const LocalTime& t);
std::string log_stamp(const LocalTime& t);

} // namespace platform
