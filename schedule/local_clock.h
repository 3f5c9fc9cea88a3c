#pragma once
// The machine's local wall-clock time for the opening hours: Unix time to
// the local calendar and back (core/local_calendar.h), and the calendar's
// arithmetic on dates.

#include "core/local_calendar.h"

#include <compare>
#include <cstdint>
#include <optional>

namespace velmora::schedule {

struct LocalDateTime {
    int year = 1970;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 0;  // 0 Monday .. 6 Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct Date {
    int year = 1970;
    int month = 1;
    int day = 1;
    auto operator<=>(const Date&) const = default;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back; the weekday of a day number (0 Monday .. 6 Sunday).
std::int64_t day_number(const Date& date);
Date date_of_day(std::int64_t dayNumber);
int weekday_of_day(std::int64_t dayNumber);
// The date exists: month 1..12, day within that month (leap years counted).
bool date_exists(const Date& date);

// The local calendar time of a Unix time in seconds; nothing where the
// system cannot convert it.
std::optional<LocalDateTime> local_date_time(std::int64_t unixSeconds);

// The Unix time (seconds) at which the local wall clock first shows the
// given date and minute of the day (0..1440; 1440 is the next day's
// midnight). A time that a spring-forward change skips (02:30 when the
// clocks jump from 02:00 to 03:00) gives the moment of the jump; a time
// that the autumn change shows twice gives its first occurrence. Nothing
// where the system cannot convert it.
std::optional<std::int64_t> first_moment_showing(const Date& date, int minuteOfDay);

// Tests set TZ through it.
using velmora::use_time_zone;

}  // namespace velmora::schedule
