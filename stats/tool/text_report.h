#pragma once
// The report viewer_stats prints: the presentations of one or more spans of
// days, the lamp and motor, the latest faults, as text for a terminal.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stats/report.h"

namespace velmora::stats::tool {

struct PeriodReport {
    std::string title;  // "Today", "Last 7 days", ...
    DateRange days;
    Totals totals;
};

struct ReportData {
    std::string database;  // where it was read, for the heading
    std::vector<PeriodReport> periods;
    LampStatus lamp;
    std::vector<FaultRecord> faults;
    // Day by day over the last period's days.
    std::vector<DayAvailability> availability;
    // The file the opening hours came from; empty without them.
    std::string opening_hours_file;
};

// Turns a Unix time in ms into the text shown for it.
using TimeText = std::function<std::string(std::int64_t)>;

std::string text_report(const ReportData& data, const TimeText& time_text);

// "4 min 12 s", "1 h 02 min", "38 s".
std::string duration_text(double seconds);

// `value` with `decimals` digits after a '.', whatever the locale (Qt sets
// the user's locale once it starts).
std::string decimal_text(double value, int decimals);

// The name of a language column: "1" to "4", or "none" for no track.
std::string language_name(int language);

}  // namespace velmora::stats::tool
