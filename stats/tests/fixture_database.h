#pragma once
// Writes statistics rows the way the console does, for the tests and the
// benchmark of viewer_stats: a presentation with its outcome and times, the
// ignored presses of an hour, a fault, a counter's delta.

#include <cstdint>
#include <optional>
#include <string>

#include "stats/database.h"

namespace velmora::stats::testing {

struct PresentationRow {
    std::string date;  // local date at the start, 'YYYY-MM-DD'
    int hour = 0;
    int language = 0;  // 0: none (mode D)
    std::optional<std::string> outcome;  // nothing: still open
    std::int64_t duration_ms = 0;        // with an outcome: ended_ms - started_ms
    char mode = 'A';
    std::int64_t started_ms = 1'800'000'000'000;
    int slides_shown = 10;
    int slides_in_drum = 10;
};

void add_presentation(Database& db, const PresentationRow& row);
void add_ignored_presses(Database& db, const std::string& date, int hour, std::int64_t presses);
void add_fault(Database& db, std::int64_t at_ms, int code, const std::string& message);
void add_to_counter(Database& db, const std::string& name, std::int64_t delta);

// `count` presentations spread over the days before 2026-12-16, every
// language and outcome, in one transaction: a museum's years of visitors.
void add_many_presentations(Database& db, int count);

}  // namespace velmora::stats::testing
