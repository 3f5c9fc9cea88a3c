#pragma once
// Wall-clock time for the statistics: Unix time in milliseconds, and the
// local date and hour that a report groups by.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace velmora::stats {

// Now, as Unix time in milliseconds.
std::int64_t unix_time_ms();

struct LocalHour {
    std::string date;  // YYYY-MM-DD
    int hour = 0;      // 0..23
};

// The local calendar time (the machine's time zone) of a Unix time; nothing
// where the system cannot convert it.
std::optional<std::tm> local_calendar_time(std::int64_t unixMs);

// The local date and hour (the machine's time zone) of a Unix time.
LocalHour local_hour(std::int64_t unixMs);

// The Unix time (ms) at which a local date (the machine's time zone) begins:
// its first moment, also on a day that a clock change makes 23 or 25 hours
// long. Nothing where the system cannot convert it.
std::optional<std::int64_t> local_day_start_ms(int year, unsigned month, unsigned day);

}  // namespace velmora::stats
