// The closed days of an iCalendar file, read with libical.
#include "schedule/holiday_calendar.h"

#include <libical/ical.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace velmora::schedule {

namespace {

using Component = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;
using RecurrenceIterator = std::unique_ptr<icalrecur_iterator, decltype(&icalrecur_iterator_free)>;

// The local date of a time of the file: a UTC time by the PC's clock, any
// other (a date, a floating time, a time in a named zone) as written.
std::optional<Date> date_of(const icaltimetype& time)
{
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    if (!time.is_date && icaltime_is_utc(time)) {
        const auto local = local_date_time(static_cast<std::int64_t>(icaltime_as_timet(time)));
        if (!local)
            return std::nullopt;
        return Date{local->year, local->month, local->day};
    }
    const Date date{time.year, time.month, time.day};
    return date_exists(date) ? std::optional<Date>(date) : std::nullopt;
}

bool at_midnight(const icaltimetype& time)
{
    return time.hour == 0 && time.minute == 0 && time.second == 0;
}

// How many days an event covers from its first: an all-day event up to the
// day before its end, a timed event up to its end's day (not a day it ends
// on at midnight).
std::int64_t days_covered(const icaltimetype& start, const icaltimetype& end)
{
    const std::optional<Date> first = date_of(start);
    const std::optional<Date> after = date_of(end);
    if (!first || !after)
        return 1;
    std::int64_t days = day_number(*after) - day_number(*first);
    if (!start.is_date && !(at_midnight(end) && days > 0))
        ++days;
    return std::max<std::int64_t>(days, 1);
}

std::set<Date> excluded_dates(icalcomponent* event)
{
    std::set<Date> excluded;
    for (icalproperty* exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        if (const std::optional<Date> date = date_of(icalproperty_get_exdate(exdate)))
            excluded.insert(*date);
    return excluded;
}

// The first days of an event's occurrences: its start, and those of its
// repetition rules up to the end of `lastYear`.
std::vector<Date> occurrences(icalcomponent* event, const icaltimetype& start, const Date& first, int lastYear)
{
    std::vector<Date> days{first};
    const std::set<Date> excluded = excluded_dates(event);
    const Date last{lastYear, 12, 31};
    for (icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); rule;
         rule = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        RecurrenceIterator it(icalrecur_iterator_new(icalproperty_get_rrule(rule), start), icalrecur_iterator_free);
        if (!it)
            continue;
        for (icaltimetype next = icalrecur_iterator_next(it.get()); !icaltime_is_null_time(next);
             next = icalrecur_iterator_next(it.get())) {
            const std::optional<Date> day = date_of(next);
            if (!day || last < *day || days.size() > kMaxClosedDays)
                break;
            days.push_back(*day);
        }
    }
    std::erase_if(days, [&](const Date& day) { return excluded.count(day) > 0; });
    return days;
}

}  // namespace

bool holiday_calendars_supported()
{
    return true;
}

HolidayReading read_holiday_calendar_text(const std::string& text, int lastYear)
{
    HolidayReading reading;
    Component calendar(icalparser_parse_string(text.c_str()), icalcomponent_free);
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
        reading.error = "not an iCalendar file (no BEGIN:VCALENDAR)";
        return reading;
    }
    int events = 0;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
        ++events;
        if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED)
            continue;
        const icaltimetype start = icalcomponent_get_dtstart(event);
        const std::optional<Date> first = date_of(start);
        if (!first) {
            const char* summary = icalcomponent_get_summary(event);
            reading.error = "event " + std::to_string(events) + (summary ? " (\"" + std::string(summary) + "\")" : "") +
                            " has no start date it can be read by";
            reading.days.clear();
            return reading;
        }
        const std::int64_t length = days_covered(start, icalcomponent_get_dtend(event));
        for (const Date& day : occurrences(event, start, *first, lastYear))
            for (std::int64_t offset = 0; offset < length && reading.days.size() <= kMaxClosedDays; ++offset)
                reading.days.insert(date_of_day(day_number(day) + offset));
        if (reading.days.size() > kMaxClosedDays) {
            reading.error = "more than " + std::to_string(kMaxClosedDays) + " closed days";
            reading.days.clear();
            return reading;
        }
    }
    return reading;
}

HolidayReading read_holiday_calendar(const std::filesystem::path& file, int lastYear)
{
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error)
        return {{}, "cannot be read (" + error.message() + ")"};
    if (bytes > kMaxCalendarBytes)
        return {{}, "is larger than " + std::to_string(kMaxCalendarBytes / 1024 / 1024) + " MiB"};
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
        return {{}, "cannot be read"};
    return read_holiday_calendar_text(text, lastYear);
}

}  // namespace velmora::schedule
