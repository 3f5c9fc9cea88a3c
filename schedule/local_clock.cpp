#include "schedule/local_clock.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace velmora::schedule {

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;

auto wall_fields(const std::tm& local)
{
    return std::tie(local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// The wall clock at `unixSeconds` shows `wanted` or a later time.
bool shows_at_least(std::int64_t unixSeconds, const std::tm& wanted)
{
    const auto local = local_calendar_of(unixSeconds);
    return local && wall_fields(*local) >= wall_fields(wanted);
}

}  // namespace

std::int64_t day_number(const Date& date)
{
    // Days from civil, counted in eras of 400 years.
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

Date date_of_day(std::int64_t dayNumber)
{
    const std::int64_t shifted = dayNumber + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

int weekday_of_day(std::int64_t dayNumber)
{
    // 1970-01-01 was a Thursday (3 when Monday is 0).
    return static_cast<int>(((dayNumber + 3) % 7 + 7) % 7);
}

bool date_exists(const Date& date)
{
    if (date.month < 1 || date.month > 12 || date.day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    return date.day <= days;
}

std::optional<LocalDateTime> local_date_time(std::int64_t unixSeconds)
{
    const auto local = local_calendar_of(unixSeconds);
    if (!local)
        return std::nullopt;
    return LocalDateTime{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, (local->tm_wday + 6) % 7,
                         local->tm_hour,        local->tm_min,     local->tm_sec};
}

std::optional<std::int64_t> first_moment_showing(const Date& date, int minuteOfDay)
{
    const Date day = date_of_day(day_number(date) + minuteOfDay / 1440);
    std::tm wanted{};
    wanted.tm_year = day.year - 1900;
    wanted.tm_mon = day.month - 1;
    wanted.tm_mday = day.day;
    wanted.tm_hour = minuteOfDay % 1440 / 60;
    wanted.tm_min = minuteOfDay % 60;

    // The library's readings with and without summer time: where the time
    // exists, one or two of them show it exactly; the earliest is its first
    // occurrence.
    std::vector<std::int64_t> candidates;
    for (const int isDst : {-1, 0, 1}) {
        std::tm hinted = wanted;
        hinted.tm_isdst = isDst;
        if (const auto seconds = unix_seconds_of_local(hinted))
            candidates.push_back(*seconds);
    }
    if (candidates.empty())
        return std::nullopt;
    std::optional<std::int64_t> exact;
    for (const std::int64_t seconds : candidates) {
        const auto shown = local_calendar_of(seconds);
        if (shown && wall_fields(*shown) == wall_fields(wanted) && (!exact || seconds < *exact))
            exact = seconds;
    }
    if (exact)
        return exact;

    // The clocks skip the time: the first moment at which they show it or
    // later is the jump. Around a single jump the wall clock only moves on,
    // so a halving search finds it.
    std::int64_t before = *std::min_element(candidates.begin(), candidates.end()) - 3 * kSecondsPerHour;
    std::int64_t after = *std::max_element(candidates.begin(), candidates.end()) + 3 * kSecondsPerHour;
    if (shows_at_least(before, wanted) || !shows_at_least(after, wanted))
        return std::nullopt;
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        if (shows_at_least(middle, wanted))
            after = middle;
        else
            before = middle;
    }
    return after;
}

}  // namespace velmora::schedule
