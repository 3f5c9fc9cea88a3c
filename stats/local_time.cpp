#include "stats/local_time.h"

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
    // Whole seconds, rounded down also before 1970.
    std::time_t seconds = static_cast<std::time_t>(unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0));
    std::tm local{};
#ifdef _WIN32
    const bool converted = localtime_s(&local, &seconds) == 0;
#else
    const bool converted = localtime_r(&seconds, &local) != nullptr;
#endif
    if (!converted)
        return std::nullopt;
    return local;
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
    const std::time_t seconds = std::mktime(&midnight);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

}  // namespace velmora::stats
