/*
 * Reads and writes the two lamp-hour settings as decimal text in the settings table. Reading goes
 * from the stored text through parse_hours() to a range check, falls back to a default where that
 * fails, and then fits the warning to the rated life. Writing checks both numbers first and stores
 * them through hours_text(), in the form that parse_hours() reads.
 */
#include "stats/lamp_settings.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace velmora::stats {

namespace {

constexpr const char* rated_name = "rated_lamp_hours";
constexpr const char* warning_name = "lamp_warning_hours";

std::optional<std::string> stored_setting(Database& db, std::string_view name)
{
    Statement query = db.prepare("SELECT value FROM settings WHERE name = ?");
    query.bind(1, name);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

bool usable_hours(double hours)
{
    return std::isfinite(hours) && hours > 0.0;
}

// The stored value of one setting, or its default with a line in `problems`.
double read_hours(Database& db, std::string_view name, double fallback, std::vector<std::string>& problems)
{
    // A missing row is normal and gives the default silently; a row that is there but unusable
    // also adds a line. Both 'abc', which does not parse, and '0', which parses but is not
    // positive, end there.
    const std::optional<std::string> text = stored_setting(db, name);
    if (!text)
        return fallback;
    const std::optional<double> hours = parse_hours(*text);
    if (hours && usable_hours(*hours))
        return *hours;
    problems.push_back("setting " + std::string(name) + " = '" + *text +
                       "' is not a positive number of hours; using the default " + hours_text(fallback));
    return fallback;
}

void store(Database& db, std::string_view name, double hours)
{
    // The ON CONFLICT clause relies on name being unique in the settings table; excluded.value is
    // the value that the insert brought.
    Statement upsert = db.prepare("INSERT INTO settings (name, value) VALUES (?, ?) "
                                  "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    upsert.bind(1, name).bind(2, hours_text(hours));
    upsert.step();
}

}  // namespace

std::optional<double> parse_hours(std::string_view text)
{
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no leading '+' or spaces; the settings hold neither.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    // Parsing must use up the whole text: "900h" stops at the h and "1e3" at the e, since fixed
    // format takes no exponent. from_chars does accept "inf" and "nan", hence the isfinite test. A
    // negative number passes here and is left to usable_hours().
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string hours_text(double hours)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, hours, std::chars_format::fixed);
    // A number too long for the buffer, such as 1e100 with its 101 digits, gives "?".
    if (error != std::errc())
        return "?";
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, end);
}

LampSettings lamp_settings(Database& db)
{
    LampSettings settings;
    settings.rated_hours = read_hours(db, rated_name, default_rated_lamp_hours, settings.problems);
    settings.warning_hours = read_hours(db, warning_name, default_lamp_warning_hours, settings.problems);
    // This also catches a default: with 800 rated hours stored and no warning, the default 900 is
    // lowered to 800 and a line is added.
    if (settings.warning_hours > settings.rated_hours) {
        settings.problems.push_back("setting " + std::string(warning_name) + " = " +
                                    hours_text(settings.warning_hours) + " is above the rated life of " +
                                    hours_text(settings.rated_hours) + " hours; warning at the rated life instead");
        settings.warning_hours = settings.rated_hours;
    }
    return settings;
}

void set_lamp_settings(Database& db, double rated_hours, double warning_hours)
{
    if (!usable_hours(rated_hours) || !usable_hours(warning_hours))
        throw std::invalid_argument("lamp hours must be positive numbers");
    // Both numbers are known to be finite by now, so a NaN cannot slip through this comparison.
    if (warning_hours > rated_hours)
        throw std::invalid_argument("the warning (" + hours_text(warning_hours) +
                                    " h) cannot come after the rated life (" + hours_text(rated_hours) + " h)");
    // One transaction, so a failure on the second setting also undoes the first.
    in_transaction(db, [&] {
        store(db, rated_name, rated_hours);
        store(db, warning_name, warning_hours);
    });
}

}  // namespace velmora::stats
