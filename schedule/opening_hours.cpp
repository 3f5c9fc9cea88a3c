#include "schedule/opening_hours.h"

#include "schedule/holiday_calendar.h"
#include "schedule/schedule_words.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <limits>
#include <string_view>

namespace velmora::schedule {

namespace {

// How far past today and past the last dated day the next change is sought,
// and how many days are looked at together.
constexpr std::int64_t kDaysAhead = 8;

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits)
{
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// "2026-12-25": a date's shape, whether or not the date exists.
std::optional<Date> date_shape(std::string_view key)
{
    if (key.size() != 10 || key[4] != '-' || key[7] != '-' || !all_digits(key.substr(0, 4)) ||
        !all_digits(key.substr(5, 2)) || !all_digits(key.substr(8, 2)))
        return std::nullopt;
    return Date{number(key.substr(0, 4)), number(key.substr(5, 2)), number(key.substr(8, 2))};
}

// "9:30", "17:00", "24:00": minutes of the day; an error's words otherwise.
struct ParsedTime {
    int minutes = 0;
    std::string error;
};

ParsedTime parse_time(std::string_view text)
{
    text = trimmed(text);
    const std::size_t colon = text.find(':');
    const std::string shown = "\"" + std::string(text) + "\"";
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon != 3 ||
        !all_digits(text.substr(0, colon)) || !all_digits(text.substr(colon + 1)))
        return {0, shown + " is not a time (HH:MM)"};
    const int hours = number(text.substr(0, colon));
    const int minutes = number(text.substr(colon + 1));
    if (hours > 24 || minutes > 59 || (hours == 24 && minutes != 0))
        return {0, shown + " is not a time of the day (00:00 to 24:00)"};
    return {hours * 60 + minutes, {}};
}

std::string time_text(int minutes)
{
    std::string text =
        std::to_string(minutes / 60) + ":" + std::to_string(minutes % 60 / 10) + std::to_string(minutes % 10);
    return text.size() < 5 ? "0" + text : text;
}

// The last year for which a calendar's repeating closed days are taken.
int repeats_until()
{
    const auto now = local_date_time(static_cast<std::int64_t>(std::time(nullptr)));
    return (now ? now->year : 1970) + kRepeatYears;
}

}  // namespace

ParsedHours parse_day_hours(std::string_view value)
{
    value = trimmed(value);
    if (value.empty())
        return {{}, "no hours: give \"closed\" or intervals such as 10:00-17:00"};
    if (lower(value) == "closed")
        return {};
    DayHours hours;
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view item = trimmed(value.substr(0, comma));
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            return {{}, "\"" + std::string(item) + "\" is not an interval (HH:MM-HH:MM) nor \"closed\""};
        const ParsedTime opens = parse_time(item.substr(0, dash));
        const ParsedTime closes = parse_time(item.substr(dash + 1));
        if (!opens.error.empty())
            return {{}, opens.error};
        if (!closes.error.empty())
            return {{}, closes.error};
        if (opens.minutes == 1440)
            return {{}, "\"" + std::string(item) + "\": 24:00 may only end an interval"};
        if (closes.minutes <= opens.minutes)
            return {{}, "\"" + std::string(item) + "\" ends before it starts"};
        hours.push_back({opens.minutes, closes.minutes});
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    std::sort(hours.begin(), hours.end(), [](const Interval& a, const Interval& b) { return a.opens < b.opens; });
    DayHours joined;
    for (const Interval& interval : hours) {
        if (!joined.empty() && interval.opens < joined.back().closes)
            return {{},
                    time_text(joined.back().opens) + "-" + time_text(joined.back().closes) + " and " +
                        time_text(interval.opens) + "-" + time_text(interval.closes) + " overlap"};
        if (!joined.empty() && interval.opens == joined.back().closes)
            joined.back().closes = interval.closes;
        else
            joined.push_back(interval);
    }
    return {joined, {}};
}

const DayHours& OpeningHours::hoursOn(const Date& date) const
{
    const auto exception = exceptions.find(date);
    if (exception != exceptions.end())
        return exception->second;
    static const DayHours closed;
    if (holidays.count(date) > 0)
        return closed;
    return weekdays[static_cast<std::size_t>(weekday_of_day(day_number(date)))];
}

std::vector<OpeningHours::Span> OpeningHours::spans(std::int64_t firstDay, std::int64_t lastDay) const
{
    std::vector<Span> result;
    for (std::int64_t day = firstDay; day <= lastDay; ++day) {
        const Date date = date_of_day(day);
        for (const Interval& interval : hoursOn(date)) {
            const auto opens = first_moment_showing(date, interval.opens);
            const auto closes = first_moment_showing(date, interval.closes);
            // An interval that lies wholly in the hour a spring-forward
            // change skips never opens.
            if (!opens || !closes || *closes <= *opens)
                continue;
            if (!result.empty() && *opens <= result.back().closes)
                result.back().closes = std::max(result.back().closes, *closes);
            else
                result.push_back({*opens, *closes});
        }
    }
    return result;
}

std::int64_t OpeningHours::lastDatedDay() const
{
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    if (!exceptions.empty())
        last = day_number(exceptions.rbegin()->first);
    if (!holidays.empty())
        last = std::max(last, day_number(*holidays.rbegin()));
    return last;
}

bool OpeningHours::isOpen(std::int64_t unixSeconds) const
{
    const auto local = local_date_time(unixSeconds);
    if (!local)
        return false;
    const std::int64_t today = day_number({local->year, local->month, local->day});
    for (const Span& span : spans(today - 1, today + 1))
        if (span.opens <= unixSeconds && unixSeconds < span.closes)
            return true;
    return false;
}

std::optional<Change> OpeningHours::nextChange(std::int64_t unixSeconds) const
{
    const auto local = local_date_time(unixSeconds);
    if (!local)
        return std::nullopt;
    const std::int64_t today = day_number({local->year, local->month, local->day});
    const std::int64_t lastDay = std::max(today, lastDatedDay()) + kDaysAhead;
    // A few days at a time, so that a calendar of holidays years ahead costs
    // only the days up to the next change. Each window's spans start a day
    // early (an opening of the evening before may run on past midnight) and
    // end a day late: only changes before that last day are certain, and the
    // next window starts on that day. What a window sees before its own
    // first day the window before it has looked at already (an opening seen
    // to start at the first span's midnight may only go on from before).
    for (std::int64_t first = today; first <= lastDay; first += kDaysAhead) {
        const std::int64_t last = std::min(first + kDaysAhead, lastDay);
        const auto horizon = first_moment_showing(date_of_day(last + 1), 0);
        std::int64_t after = unixSeconds;
        if (first != today)
            after = std::max(after, first_moment_showing(date_of_day(first), 0).value_or(after) - 1);
        for (const Span& span : spans(first - 1, last + 1)) {
            std::optional<Change> change;
            if (span.opens > after)
                change = Change{span.opens, true};
            else if (span.closes > after)
                change = Change{span.closes, false};
            if (!change)
                continue;
            if (horizon && change->unixSeconds < *horizon)
                return change;
            break;
        }
    }
    return std::nullopt;
}

ScheduleReading read_schedule(const std::vector<config::ExhibitEntry>& section, const std::string& fileName,
                              const std::filesystem::path& folder)
{
    ScheduleReading reading;
    OpeningHours hours;
    bool namesADay = false;
    const auto fail = [&](const config::ExhibitEntry& entry, const std::string& what) {
        reading.errors.push_back(fileName + ", line " + std::to_string(entry.line) + ": [schedule] " + entry.key +
                                 ": " + what + "; the opening-hours schedule is off");
    };
    for (const config::ExhibitEntry& entry : section) {
        const std::string key = key_word(entry.key);
        if (key == "close_grace") {
            const std::string_view value = trimmed(entry.value);
            if (!all_digits(value) || value.size() > 4 || number(value) > kMaxCloseGraceMinutes)
                fail(entry, "\"" + std::string(value) + "\" is not a number of minutes from 0 to " +
                                std::to_string(kMaxCloseGraceMinutes));
            else
                hours.closeGrace = std::chrono::minutes(number(value));
            continue;
        }
        if (key == kHolidaysKey) {
            const std::string_view value = trimmed(entry.value);
            const std::filesystem::path file =
                folder / std::filesystem::path(std::u8string(value.begin(), value.end()));
            HolidayReading calendar =
                value.empty() ? HolidayReading{{}, "no file named"} : read_holiday_calendar(file, repeats_until());
            if (!calendar.error.empty()) {
                fail(entry, "\"" + std::string(value) + "\" " + calendar.error);
                continue;
            }
            hours.holidaysFile = std::string(value);
            hours.holidays = std::move(calendar.days);
            continue;
        }
        const std::optional<int> weekday = weekday_of_key(key);
        const std::optional<Date> date = date_shape(key);
        if (!weekday && !date) {
            fail(entry, "unknown key (a weekday, a date such as 2026-12-25, holidays or close_grace)");
            continue;
        }
        if (date && !date_exists(*date)) {
            fail(entry, "no such date");
            continue;
        }
        ParsedHours parsed = parse_day_hours(entry.value);
        if (!parsed.error.empty()) {
            fail(entry, parsed.error);
            continue;
        }
        namesADay = true;
        if (weekday)
            hours.weekdays[static_cast<std::size_t>(*weekday)] = std::move(parsed.hours);
        else
            hours.exceptions[*date] = std::move(parsed.hours);
    }
    if (reading.errors.empty() && namesADay)
        reading.hours = std::move(hours);
    return reading;
}

}  // namespace velmora::schedule
