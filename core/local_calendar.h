#pragma once
// The machine's local calendar time through the C library's time-zone rules
// (the TZ variable, or the system's zone): Unix time to local time and back.
// The one seam for the statistics' days and the opening hours; the calls
// that differ by system live in local_calendar_posix.cpp and
// local_calendar_windows.cpp.

#include <cstdint>
#include <ctime>
#include <optional>

namespace velmora {

// localtime: the local calendar time of a Unix time in seconds; nothing
// where the system cannot convert it.
std::optional<std::tm> local_calendar_of(std::int64_t unixSeconds);

// mktime: the Unix time (seconds) of a local calendar time, with its
// tm_isdst as the daylight-saving hint (-1: the library decides); fields
// out of range are carried over as mktime does. Nothing where the system
// cannot convert it.
std::optional<std::int64_t> unix_seconds_of_local(std::tm local);

// Whole seconds of a Unix time in milliseconds, rounded down also before 1970.
constexpr std::int64_t floor_unix_seconds(std::int64_t unixMs)
{
    return unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0);
}

// Makes the C library read its time zone anew after TZ changed (tests set
// TZ, the programs never do); nullptr removes TZ.
void use_time_zone(const char* tz);

}  // namespace velmora
