#pragma once
// The museum's opening hours: the [schedule] section of velmora-exhibit.ini.
//
//     [schedule]
//     monday = closed
//     tuesday = 10:00-17:00
//     thursday = 10:00-13:00, 14:00-21:00
//     2026-12-25 = closed
//     2026-12-31 = 10:00-15:00
//     holidays = closed-days.ics
//     close_grace = 10
//
// Each weekday has none ("closed"), one or more intervals of the local wall
// clock, from the opening time up to the closing time; 24:00 may end an
// interval (it is the next day's midnight), never start one. Intervals of a
// day may not overlap; two that touch (13:00 and 13:00) are one opening. A
// dated line holds for that date instead of its weekday. A weekday or date
// given twice takes its later line. A weekday that the section does not name
// is closed: a museum lists the days it opens, and an exhibit that runs on
// an unlisted day by surprise is worse than one that stays dark. A section
// without a single weekday or date leaves the schedule off.
//
// holidays names an iCalendar file (schedule/holiday_calendar.h), relative
// to the settings file's folder or absolute, whose events are closed days; a
// dated line of the section holds before it.
//
// close_grace is how many minutes a running presentation may go on after
// closing time (default 10, at most 120).
//
// Every error names the file and its line; any error leaves the schedule
// off, and nothing else of the file is lost.

#include "config/exhibit_file.h"
#include "schedule/local_clock.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::schedule {

inline constexpr const char* kScheduleSection = "schedule";
inline constexpr int kDefaultCloseGraceMinutes = 10;
inline constexpr int kMaxCloseGraceMinutes = 120;

// Minutes of the local wall clock, from opening to closing (0..1440).
struct Interval {
    int opens = 0;
    int closes = 0;
    bool operator==(const Interval&) const = default;
};
using DayHours = std::vector<Interval>;  // in order; empty: closed

// A moment at which the exhibit opens or closes.
struct Change {
    std::int64_t unixSeconds = 0;
    bool opens = false;
};

class OpeningHours {
public:
    // Index 0 is Monday.
    std::array<DayHours, 7> weekdays;
    std::map<Date, DayHours> exceptions;
    // The `holidays` line as written, and the closed days of its calendar.
    std::string holidaysFile;
    std::set<Date> holidays;
    std::chrono::minutes closeGrace{kDefaultCloseGraceMinutes};

    // The hours of a local date: its dated line, else closed on a holiday,
    // else its weekday's.
    const DayHours& hoursOn(const Date& date) const;

    // Whether the exhibit is open at a Unix time, by the local wall clock.
    bool isOpen(std::int64_t unixSeconds) const;
    // The first moment after `unixSeconds` at which it opens or closes;
    // nothing when it never does again (every day closed, no date ahead).
    std::optional<Change> nextChange(std::int64_t unixSeconds) const;

private:
    struct Span {
        std::int64_t opens = 0;
        std::int64_t closes = 0;
    };
    // The openings of the local days first..last as Unix times, in order,
    // those that touch joined.
    std::vector<Span> spans(std::int64_t firstDay, std::int64_t lastDay) const;
    // The last day that a dated line or a holiday gives.
    std::int64_t lastDatedDay() const;
};

struct ScheduleReading {
    std::optional<OpeningHours> hours;  // nothing: the schedule is off
    // "velmora-exhibit.ini, line 4: ...; the opening-hours schedule is off",
    // one per error, in the file's order.
    std::vector<std::string> errors;
};

// One day's hours as a line of the section gives them: "closed", or
// intervals "10:00-13:00, 14:00-21:00" (sorted, touching ones joined). The
// error's words name what is wrong ("\"14:00-13:00\" ends before it
// starts"); hours are empty then.
struct ParsedHours {
    DayHours hours;
    std::string error;
};
ParsedHours parse_day_hours(std::string_view text);

// Gives meaning to the [schedule] entries of the exhibit's settings file;
// a relative `holidays` file is found in `folder`, the settings file's.
ScheduleReading read_schedule(const std::vector<config::ExhibitEntry>& section, const std::string& fileName,
                              const std::filesystem::path& folder);

}  // namespace velmora::schedule
