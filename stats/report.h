#pragma once
// What viewer_stats reports, read from the statistics database: the
// presentations of a span of days by date, hour and language, the ignored
// presses, the lamp and motor counters and the latest faults. No output
// format here; the command formats these as text, CSV or a chart.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/database.h"
#include "stats/lamp_settings.h"

namespace velmora::stats {

// --- days -------------------------------------------------------------------

// Local dates as the database writes them, 'YYYY-MM-DD'.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);
std::string date_text(std::chrono::year_month_day date);

// The days from `first` to `last`, both included, as their 'YYYY-MM-DD'
// texts (which sort as the days do). An empty `first` is open to the past.
struct DateRange {
    std::string first;
    std::string last;
};

// The `days` days that end with `last` (a week: 7).
DateRange days_ending(std::chrono::year_month_day last, int days);

// --- presentations ------------------------------------------------------------

// Presentations by how they ended. `interrupted`: cut by a crash, a kill or
// a power cut, found open by the next console; `power_loss` is what consoles
// before schema 2 called the same, counted apart as it was written.
// `unfinished` are those with no outcome yet: running now, or interrupted
// and not yet found (the console closes them when it next starts).
struct OutcomeCounts {
    std::int64_t started = 0;
    std::int64_t completed = 0;
    std::int64_t abandoned = 0;
    std::int64_t fault = 0;
    std::int64_t interrupted = 0;
    std::int64_t power_loss = 0;
    std::int64_t unfinished = 0;
    // The presentations that ended on their own, by Stop show or by a fault,
    // and their time: interrupted rows have no true end.
    std::int64_t timed = 0;
    std::int64_t timed_ms = 0;

    OutcomeCounts& operator+=(const OutcomeCounts& other);
    std::optional<double> meanDurationSeconds() const;
};

// No language: a presentation that played no track (mode D).
inline constexpr int no_language = 0;

// One local date, hour and language with at least one presentation.
struct HourlyRow {
    std::string date;
    int hour = 0;
    int language = no_language;
    OutcomeCounts counts;
};

// In order of date, hour and language.
std::vector<HourlyRow> hourly_rows(Database& db, const DateRange& days);

struct Totals {
    OutcomeCounts all;
    std::map<int, OutcomeCounts> by_language;  // key: 1-4 or no_language
    std::array<std::int64_t, 24> started_by_hour{};
    std::int64_t ignored_presses = 0;
};

Totals totals(const std::vector<HourlyRow>& rows, std::int64_t ignored_presses);
Totals totals(Database& db, const DateRange& days);

std::int64_t ignored_presses(Database& db, const DateRange& days);

// --- lamp, motor, faults -----------------------------------------------------------

// A lamp counter's milliseconds in hours.
double lamp_hours(std::int64_t ms);

struct LampStatus {
    std::int64_t current_ms = 0;
    std::int64_t lifetime_ms = 0;
    std::int64_t motor_steps = 0;
    std::int64_t lamps_replaced = 0;
    std::optional<std::int64_t> last_replaced_ms;
    LampSettings settings;

    double currentHours() const;
    double lifetimeHours() const;
    double hoursLeft() const;  // negative once past the rated life
    bool pastWarning() const;
};

LampStatus lamp_status(Database& db);

// Records a new lamp in one transaction: the old lamp's time goes into
// lamp_changes and the current-lamp counter starts again from zero; the
// lifetime counter is kept. Returns the old lamp's time in ms.
std::int64_t record_lamp_replaced(Database& db, std::int64_t now_ms);

struct FaultRecord {
    std::int64_t at_ms = 0;
    std::string source;  // 'audio', 'port' or 'drum'
    std::int64_t code = 0;
    std::string message;
};

// The latest `limit` faults, newest first.
std::vector<FaultRecord> recent_faults(Database& db, int limit);

// --- availability -------------------------------------------------------------

// One local date: how long the show served visitors and the console ran
// (the parts of their spans that fall on that date), the presentations
// started, the console's starts and its runs that ended unseen (a crash, a
// kill, a power cut) on that date. A day the show ran without a
// presentation had no visitors; a day it did not run, the exhibit was closed
// or down.
struct DayAvailability {
    std::string date;
    std::int64_t show_ms = 0;
    std::int64_t console_ms = 0;
    std::int64_t presentations = 0;
    std::int64_t starts = 0;
    std::int64_t unclean_ends = 0;
    // With opening hours only: how long they had the exhibit open that day,
    // and how much of the show's time fell within them.
    std::optional<std::int64_t> open_ms;
    std::optional<std::int64_t> show_while_open_ms;
};

// A span of Unix time in ms, `from_ms` included, `to_ms` not.
struct TimeSpan {
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    bool operator==(const TimeSpan&) const = default;
};

// The opening hours: the spans in which they have the exhibit open between
// two Unix times (ms), cut to them, in order and apart.
using OpenSpans = std::function<std::vector<TimeSpan>(std::int64_t from_ms, std::int64_t to_ms)>;

// Every date of `days` from the first recorded start on, in order (nothing
// is known of the days before it: a database from before the record of
// runs has none). A span still open counts up to the moment its console was
// last seen. With `opening_hours`, each day also has its open_ms and
// show_while_open_ms.
std::vector<DayAvailability> availability(Database& db, const DateRange& days, const OpenSpans& opening_hours = {});

}  // namespace velmora::stats
