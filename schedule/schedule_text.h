#pragma once
// The opening hours written back as the [schedule] section of
// velmora-exhibit.ini, and the file read for editing: what the console's
// "Opening hours…" dialog loads and saves. The words of each day are read by
// parse_day_hours() (schedule/opening_hours.h), the one parser of them.

#include "schedule/opening_hours.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::schedule {

// "closed", or "10:00-13:00, 14:00-21:00".
std::string day_hours_text(const DayHours& hours);

// The section's lines: the seven weekdays ("monday = closed", "tuesday =
// 10:00-17:00"), the dated days in date order ("2026-12-25 = closed"), then
// "close_grace = 10". read_schedule() gives back the same hours.
std::vector<std::string> schedule_lines(const OpeningHours& hours);

// The schedule of the velmora-exhibit.ini in `folder`, for editing.
struct EditableSchedule {
    // What the file says; when the section has errors, what its good lines
    // say; nothing when it names no day (no file, no section, nothing usable).
    std::optional<OpeningHours> hours;
    // The file's errors and the section's, as the console reports them.
    std::vector<std::string> errors;
    // The words of a weekday whose line has an error (index 0 is Monday),
    // for the operator to put right; "" for the others.
    std::array<std::string, 7> weekdaysInError;
};
EditableSchedule read_editable_schedule(const std::filesystem::path& folder);

// Writes `hours` as the [schedule] section of the velmora-exhibit.ini in
// `folder` (made when missing), in one step: the file is never seen
// half-written. Every other section, comment and blank line stays byte for
// byte, and the file keeps its permissions (one holding a password stays
// private). "" when saved, otherwise why not.
std::string save_opening_hours(const std::filesystem::path& folder, const OpeningHours& hours);

}  // namespace velmora::schedule
