#pragma once
// The lamp's rated life and the warning threshold: two settings in the
// statistics database ('rated_lamp_hours', 'lamp_warning_hours', decimal
// text), read by the console (its once-per-start warning) and by
// viewer_stats (the report, and the command that changes them).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/database.h"

namespace velmora::stats {

// Used wherever a setting is unset or unusable.
inline constexpr double default_rated_lamp_hours = 1000.0;
inline constexpr double default_lamp_warning_hours = 900.0;

struct LampSettings {
    double rated_hours = default_rated_lamp_hours;
    double warning_hours = default_lamp_warning_hours;
    // One line per stored setting that could not be used and was replaced
    // by its default, naming the setting, its text and the default.
    std::vector<std::string> problems;
};

// Reads both settings. A value that is not a positive decimal number (or a
// warning above the rated life) is replaced by its default and named in
// `problems`; it never throws for a bad value, only for a database error.
LampSettings lamp_settings(Database& db);

// Stores both settings in one transaction. Throws std::invalid_argument
// (nothing written) unless 0 < warning_hours <= rated_hours and both are
// finite; DatabaseError when the database refuses the write.
void set_lamp_settings(Database& db, double rated_hours, double warning_hours);

// A number of hours as the settings store it and a person reads it:
// shortest decimal text that reads back to the same value, '.' as the point.
std::string hours_text(double hours);

// Parses decimal text such as "1000" or "850.5" whatever the locale;
// nothing for anything else, including "inf", "nan" and trailing garbage.
std::optional<double> parse_hours(std::string_view text);

}  // namespace velmora::stats
