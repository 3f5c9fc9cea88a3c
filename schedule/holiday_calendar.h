#pragma once
// Closed days from an iCalendar file (RFC 5545), as a museum's calendar
// program exports it: `holidays = closed-days.ics` in the [schedule]
// section. Every event of the file closes the whole of each day it touches:
// an all-day event its days (DTEND is the first day after it), a timed event
// the days from its start to its end. Repeating events (RRULE, with their
// EXDATEs) are taken up to the end of `lastYear` (the schedule reads them
// for kRepeatYears years from now); cancelled events close nothing. Dates and times are those of the file as
// written; times in UTC are taken in the PC's local time.

#include "schedule/local_clock.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace velmora::schedule {

inline constexpr int kRepeatYears = 25;
// A calendar of closed days is a few kilobytes; more is no such calendar.
inline constexpr std::uintmax_t kMaxCalendarBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxClosedDays = 20000;

struct HolidayReading {
    std::set<Date> days;
    std::string error;  // empty when read; else what is wrong, for people
};

// Whether this build reads iCalendar files at all.
bool holiday_calendars_supported();

HolidayReading read_holiday_calendar(const std::filesystem::path& file, int lastYear);
// The same for a calendar's text.
HolidayReading read_holiday_calendar_text(const std::string& text, int lastYear);

}  // namespace velmora::schedule
