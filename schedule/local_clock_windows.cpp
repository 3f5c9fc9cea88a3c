// The calendar conversions on Windows: localtime_s, mktime, _tzset.
#include "schedule/local_clock.h"

#include <cstdlib>
#include <ctime>

namespace velmora::schedule {

namespace detail {

std::optional<CalendarFields> system_local_time(std::int64_t unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_s(&local, &seconds) != 0)
        return std::nullopt;
    return CalendarFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min,         local.tm_sec,     local.tm_wday};
}

std::optional<std::int64_t> system_make_time(const CalendarFields& fields, int isDst)
{
    std::tm local{};
    local.tm_year = fields.year - 1900;
    local.tm_mon = fields.month - 1;
    local.tm_mday = fields.day;
    local.tm_hour = fields.hour;
    local.tm_min = fields.minute;
    local.tm_sec = fields.second;
    local.tm_isdst = isDst;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace detail

void use_time_zone(const char* tz)
{
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
}

}  // namespace velmora::schedule
