#include "schedule/schedule_text.h"

#include "schedule/schedule_words.h"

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

bool holidays_key(std::string_view key)
{
    return key_word(key) == kHolidaysKey;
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
    if (!hours.holidaysFile.empty())
        lines.push_back("holidays = " + hours.holidaysFile);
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
    ScheduleReading reading = read_schedule(section, config::kExhibitFileName, folder);
    if (reading.errors.empty()) {
        result.hours = std::move(reading.hours);
        return result;
    }
    result.errors.insert(result.errors.end(), reading.errors.begin(), reading.errors.end());
    // The lines that read well on their own, in the file's order (a later
    // line of a day still wins).
    std::vector<config::ExhibitEntry> good;
    for (const config::ExhibitEntry& entry : section) {
        if (read_schedule({entry}, config::kExhibitFileName, folder).errors.empty())
            good.push_back(entry);
        else if (const std::optional<int> day = weekday_of_key(entry.key))
            result.weekdaysInError[static_cast<std::size_t>(*day)] = entry.value;
    }
    result.hours = read_schedule(good, config::kExhibitFileName, folder).hours;
    // A calendar that cannot be read now is still the operator's choice:
    // the line is kept when the section is written back.
    for (const config::ExhibitEntry& entry : section)
        if (result.hours && holidays_key(entry.key))
            result.hours->holidaysFile = std::string(trimmed(entry.value));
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
