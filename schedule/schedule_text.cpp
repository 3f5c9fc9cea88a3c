#include "schedule/schedule_text.h"

#include "config/exhibit_file.h"
#include "config/exhibit_file_edit.h"
#include "core/file_store.h"
#include "core/utf8_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace velmora::schedule {

namespace {

constexpr const char* kWeekdayKeys[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// The weekday a key names ("Thursday", " monday "), as the reader takes it.
std::optional<std::size_t> weekday_of_key(std::string_view key)
{
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front())))
        key.remove_prefix(1);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
        key.remove_suffix(1);
    for (std::size_t day = 0; day < 7; ++day) {
        const std::string_view name = kWeekdayKeys[day];
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return day;
    }
    return std::nullopt;
}

std::string two_digits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string time_of_day(int minutes)
{
    return two_digits(minutes / 60) + ":" + two_digits(minutes % 60);
}

std::string date_key(const Date& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

}  // namespace

std::string day_hours_text(const DayHours& hours)
{
    if (hours.empty())
        return "closed";
    std::string text;
    for (const Interval& interval : hours) {
        if (!text.empty())
            text += ", ";
        text += time_of_day(interval.opens) + "-" + time_of_day(interval.closes);
    }
    return text;
}

std::vector<std::string> schedule_lines(const OpeningHours& hours)
{
    std::vector<std::string> lines;
    for (std::size_t day = 0; day < hours.weekdays.size(); ++day)
        lines.push_back(std::string(kWeekdayKeys[day]) + " = " + day_hours_text(hours.weekdays[day]));
    for (const auto& [date, dayHours] : hours.exceptions)  // a map: in date order
        lines.push_back(date_key(date) + " = " + day_hours_text(dayHours));
    lines.push_back("close_grace = " + std::to_string(hours.closeGrace.count()));
    return lines;
}

EditableSchedule read_editable_schedule(const std::filesystem::path& folder)
{
    const config::ExhibitFile file = config::read_exhibit_file(folder / config::kExhibitFileName);
    EditableSchedule result;
    if (!file.error.empty())
        result.errors.push_back(file.error);
    const std::vector<config::ExhibitEntry> section = file.section(kScheduleSection);
    ScheduleReading reading = read_schedule(section, config::kExhibitFileName);
    if (reading.errors.empty()) {
        result.hours = std::move(reading.hours);
        return result;
    }
    result.errors.insert(result.errors.end(), reading.errors.begin(), reading.errors.end());
    // The lines that read well on their own, in the file's order (a later
    // line of a day still wins).
    std::vector<config::ExhibitEntry> good;
    for (const config::ExhibitEntry& entry : section) {
        if (read_schedule({entry}, config::kExhibitFileName).errors.empty())
            good.push_back(entry);
        else if (const std::optional<std::size_t> day = weekday_of_key(entry.key))
            result.weekdaysInError[*day] = entry.value;
    }
    result.hours = read_schedule(good, config::kExhibitFileName).hours;
    return result;
}

std::string save_opening_hours(const std::filesystem::path& folder, const OpeningHours& hours)
{
    const std::filesystem::path path = folder / config::kExhibitFileName;
    const std::string notSaved = "; the opening hours were not saved";
    const config::ExhibitBytes old = config::read_exhibit_bytes(path);
    if (!old.error.empty())
        return std::string(config::kExhibitFileName) + ": " + old.error + notSaved;
    const std::string text = config::replace_exhibit_section(old.bytes, kScheduleSection, schedule_lines(hours));
    if (!files::replace_file(path, text))
        return utf8_from_path(path) + " cannot be written (no permission, a read-only file, or the disk full)" +
               notSaved;
    return {};
}

}  // namespace velmora::schedule
