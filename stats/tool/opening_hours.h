#pragma once
// The exhibit's opening hours for the report: the [schedule] section of its
// settings file (velmora-exhibit.ini), read as the console reads it, turned
// into the spans of Unix time in which they have the exhibit open. Built
// only where the exhibit's settings file can be read (VELMORA_OPENING_HOURS;
// a Windows build without inih goes without).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "schedule/opening_hours.h"
#include "stats/report.h"

namespace velmora::stats::tool {

struct OpeningHoursFile {
    // Empty: no opening hours to report (no file, no [schedule] section, or
    // an error in the file).
    OpenSpans open;
    // One line per error, naming the file and its line.
    std::vector<std::string> errors;
};

// Reads `file`. A missing file is an error only when `named` (the operator
// gave it); a missing default file just means no opening hours.
OpeningHoursFile read_opening_hours(const std::filesystem::path& file, bool named);

// The spans in which `hours` have the exhibit open between two Unix times
// (ms), cut to them: the schedule's own changes, stepped from one to the
// next, so that a day of a clock change has its true length.
std::vector<TimeSpan> open_spans(const schedule::OpeningHours& hours, std::int64_t from_ms, std::int64_t to_ms);

}  // namespace velmora::stats::tool
