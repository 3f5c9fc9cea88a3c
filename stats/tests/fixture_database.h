#pragma once
// Writes statistics rows the way the console does, for the tests and the
// benchmark of viewer_stats: a presentation with its outcome and times, the
// ignored presses of an hour, a fault, a counter's delta. And one set of
// rows counted by hand, which the report's tests and viewer_stats' tests
// share, with what was counted from them.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stats/database.h"
#include "stats/report.h"

namespace velmora::stats::testing {

struct PresentationRow {
    std::string date;  // local date at the start, 'YYYY-MM-DD'
    int hour = 0;
    int language = 0;                    // 0: none (mode D)
    std::optional<std::string> outcome;  // nothing: still open
    std::int64_t duration_ms = 0;        // with an outcome: ended_ms - started_ms
    char mode = 'A';
    std::int64_t started_ms = 1'800'000'000'000;
    int slides_shown = 10;
    int slides_in_drum = 10;
};

// A database as the consoles before the application_id made it: the first
// schema, user_version 1, no application_id; open for writing rows into it
// as they are (no upgrade).
Database first_schema_database(const std::filesystem::path& path);

void add_presentation(Database& db, const PresentationRow& row);
void add_ignored_presses(Database& db, const std::string& date, int hour, std::int64_t presses);
void add_fault(Database& db, std::int64_t at_ms, int code, const std::string& message);
void add_to_counter(Database& db, const std::string& name, std::int64_t delta);

// `count` presentations spread over the days before 2026-12-16, every
// language and outcome, in one transaction: a museum's years of visitors.
void add_many_presentations(Database& db, int count);

// --- the hand-counted days ---------------------------------------------------
// A few rows around "today", 2026-12-16, and the figures counted by hand from
// them. A change to the rows is a change to the figures: both are in
// fixture_database.cpp, side by side.
namespace hand_counted {

inline constexpr std::chrono::year_month_day today{std::chrono::year(2026), std::chrono::December,
                                                   std::chrono::day(16)};

struct IgnoredPresses {
    std::string date;
    int hour = 0;
    std::int64_t presses = 0;
};

extern const std::vector<PresentationRow> presentations;
extern const std::vector<IgnoredPresses> ignored_presses;

// Writes all of the presentations and ignored presses above, in one transaction.
void write(Database& db);

// The figures of a span of days, as totals() should find them.
struct CountedTotals {
    const char* name;
    DateRange days;
    OutcomeCounts all;
    double mean_duration_s = 0;
    std::int64_t ignored_presses = 0;
};

extern const CountedTotals totals_of_today;
extern const CountedTotals totals_of_the_week;  // the 7 days that end today
extern const CountedTotals totals_of_the_day_before_the_week;
extern const CountedTotals totals_of_everything;

// Today's presentations by language (keys as in Totals::by_language) and
// started by hour and language (index 0: none, then languages 1 to 4).
extern const std::map<int, OutcomeCounts> today_by_language;
using StartedByHourAndLanguage = std::array<std::array<std::int64_t, 5>, 24>;
extern const StartedByHourAndLanguage today_started_by_hour_and_language;

}  // namespace hand_counted

}  // namespace velmora::stats::testing
