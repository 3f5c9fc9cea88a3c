/*
 * Converts Unix milliseconds to a local date or a short text by way of local_calendar_time.
 */
#include "stats/tool/local_time.h"

#include "stats/local_time.h"

namespace velmora::stats::tool {

std::chrono::year_month_day local_date_at(std::int64_t unix_ms)
{
    // A time that cannot be converted becomes a zeroed tm and so 1900-01-00, for which ok() is
    // false.
    const std::tm local = local_calendar_time(unix_ms).value_or(std::tm{});
    return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                       std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

std::string local_time_text(std::int64_t unix_ms)
{
    const std::optional<std::tm> local = local_calendar_time(unix_ms);
    char text[32];
    if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &*local) == 0)
        return "?";
    return text;
}

}  // namespace velmora::stats::tool
