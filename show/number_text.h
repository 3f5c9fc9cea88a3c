#pragma once
// Numbers as the show writes and reads them: play positions as general
// floating-point text with up to 15 significant digits, and the change
// moments of the sound-track table.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::show {

// General format, up to 15 significant digits, with `separator` between the
// whole and the fractional part: 12.5 -> "12.5", 1e20 -> "1e+20".
std::string general_text(double value, char separator = '.');

// The decimal separator of the machine's locale, for numbers the operator
// reads.
char locale_decimal_separator();

// A change moment as the sound-track table holds it: general text with a
// point whatever the locale, because mode C reads it back that way.
std::string moment_text(double seconds);

// A change moment read from its text: optional leading blanks, then a plain
// decimal number with a point and an optional exponent. Anything else (an
// empty cell, a comma, trailing characters, a file name) is no moment.
std::optional<double> parse_moment(std::string_view text);
// The same, with 0 for a text that is no moment (as mode C reads a cell).
double moment_from_text(std::string_view text);

}  // namespace velmora::show
