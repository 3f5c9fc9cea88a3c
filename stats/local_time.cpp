#include "stats/local_time.h"

#include "core/local_calendar.h"

#include <chrono>
#include <cstdio>

namespace velmora::stats {

std::int64_t unix_time_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::tm> local_calendar_time(std::int64_t unixMs)
{
    return local_calendar_of(floor_unix_seconds(unixMs));
}

LocalHour local_hour(std::int64_t unixMs)
{
    const std::optional<std::tm> local = local_calendar_time(unixMs);
    if (!local)
        return {"1970-01-01", 0};
    char date[40];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    return {date, local->tm_hour};
}

std::optional<std::int64_t> local_day_start_ms(int year, unsigned month, unsigned day)
{
    std::tm midnight{};
    midnight.tm_year = year - 1900;
    midnight.tm_mon = static_cast<int>(month) - 1;
    midnight.tm_mday = static_cast<int>(day);
    midnight.tm_isdst = -1;  // whichever holds at that moment
    const std::optional<std::int64_t> seconds = unix_seconds_of_local(midnight);
    if (!seconds)
        return std::nullopt;
    return *seconds * 1000;
}

}  // namespace velmora::stats
