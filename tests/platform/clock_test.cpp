// Calendar arithmetic and stamps.
#include <gtest/gtest.h>

#include "platform/clock.h"

using platform::LocalTime;

// The hours are counted on the calendar alone, with no time zone involved. Adding 24 * 366 hours
// to 2024-01-15 lands on the same day of 2025 because the span includes 29 February 2024.
TEST(Clock, AddHoursAcrossBoundaries) {
    struct Case {
        LocalTime from;
        long long hours;
        LocalTime to;
    } cases[] = {
        {{2025, 1, 3, 12, 0, 0}, -168, {2024, 12, 27, 12, 0, 0}},   // a week back over the year end
        {{2024, 3, 1, 0, 30, 0}, -1, {2024, 2, 29, 23, 30, 0}},     // leap day
        {{2023, 3, 1, 0, 30, 0}, -1, {2023, 2, 28, 23, 30, 0}},     // no leap day
        {{2100, 3, 1, 5, 0, 0}, -24, {2100, 2, 28, 5, 0, 0}},       // century: not a leap year
        {{2000, 2, 28, 23, 0, 0}, 2, {2000, 2, 29, 1, 0, 0}},       // 400-year rule: leap year
        {{2024, 12, 31, 23, 15, 7}, 1, {2025, 1, 1, 0, 15, 7}},     // seconds kept
        {{2024, 1, 31, 10, 0, 0}, 24, {2024, 2, 1, 10, 0, 0}},
        {{2024, 4, 30, 22, 0, 0}, 3, {2024, 5, 1, 1, 0, 0}},
        {{2024, 1, 15, 14, 30, 0}, 0, {2024, 1, 15, 14, 30, 0}},
        {{2024, 1, 15, 14, 30, 0}, 24 * 366, {2025, 1, 15, 14, 30, 0}},
        {{2024, 3, 31, 1, 0, 0}, 1, {2024, 3, 31, 2, 0, 0}},        // no daylight-saving jump
    };
    for (const auto& c : cases) {
        // The cases have no names, so a failure prints the starting date and the hours to identify
        // the row.
        EXPECT_EQ(platform::addHours(c.from, c.hours), c.to)
            << c.from.year << "-" << c.from.month << "-" << c.from.day << " " << c.hours << "h";
    }
}

TEST(Clock, AddMinutes) {
    // Ten minutes past midnight less thirty borrows from the hour, day, month and year at once.
    EXPECT_EQ(platform::addMinutes({2024, 1, 1, 0, 10, 0}, -30), (LocalTime{2023, 12, 31, 23, 40, 0}));
    EXPECT_EQ(platform::addMinutes({2024, 2, 28, 23, 45, 0}, 30), (LocalTime{2024, 2, 29, 0, 15, 0}));
    // 60 * 24 * 15 minutes are 15 whole days, so the time of day stays.
    EXPECT_EQ(platform::addMinutes({2024, 1, 15, 14, 30, 0}, -60 * 24 * 15), (LocalTime{2023, 12, 31, 14, 30, 0}));
}

TEST(Clock, Stamps) {
    // The 59 seconds must vanish without rounding the minute up.
    const LocalTime t{2024, 1, 15, 14, 30, 59};
    EXPECT_EQ(platform::formatYymmddhhmm(t), "2401151430");
    EXPECT_EQ(platform::formatYymmdd(t), "240115");
    EXPECT_EQ(platform::formatLogStamp(t), "24-01-15 14:30");

    // One-digit parts and the year 2009 check that each part is padded to two digits.
    const LocalTime u{2009, 12, 3, 5, 7, 0};
    EXPECT_EQ(platform::formatYymmddhhmm(u), "0912030507");
    EXPECT_EQ(platform::formatYymmdd(u), "091203");
    EXPECT_EQ(platform::formatLogStamp(u), "09-12-03 05:07");

    // Only the last two digits of the year are kept, so 2100 gives 00 and sorts before 99.
    EXPECT_EQ(platform::formatYymmdd({2100, 2, 1, 0, 0, 0}), "000201");
}

TEST(Clock, SystemClockGivesPlausibleLocalTime) {
    auto clock = platform::systemClock();
    const LocalTime t = clock->now();
    // The real time cannot be known here, so only ranges are checked. The lower bound on the year
    // catches a clock still at its epoch or a year counted from 1900.
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.minute, 59);
    // 60 is allowed because the C library's seconds may include a leap second.
    EXPECT_LE(t.second, 60);
}
