#pragma once
// Dates and times as viewer_stats reports them, in the computer's time zone:
// the database keeps each presentation's local date and hour, and fault and
// lamp times as Unix time, shown here in local time.

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora::stats::tool {

std::chrono::year_month_day local_date_at(std::int64_t unix_ms);
// 'YYYY-MM-DD HH:MM' in local time.
std::string local_time_text(std::int64_t unix_ms);

}  // namespace velmora::stats::tool
