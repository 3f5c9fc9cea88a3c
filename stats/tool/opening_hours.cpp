#include "stats/tool/opening_hours.h"

#include <algorithm>
#include <optional>

#include "config/exhibit_file.h"

namespace velmora::stats::tool {

namespace {

constexpr std::string_view schedule_off = "; the opening-hours schedule is off";
constexpr std::string_view report_without = "; the report goes on without the opening hours";

std::string path_text(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

// The reader names the file by its name alone: the report names the path
// the operator gave or the default one.
std::string with_path(std::string message, const std::string& name, const std::filesystem::path& file)
{
    if (message.starts_with(name))
        message = path_text(file) + message.substr(name.size());
    if (message.ends_with(schedule_off))
        message.resize(message.size() - schedule_off.size());
    return message + std::string(report_without);
}

std::int64_t seconds_of(std::int64_t ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace

OpeningHoursFile read_opening_hours(const std::filesystem::path& file, bool named)
{
    OpeningHoursFile result;
    const config::ExhibitFile read = config::read_exhibit_file(file);
    if (!read.found) {
        if (named)
            result.errors.push_back("no file " + path_text(file) + " (--opening-hours)" + std::string(report_without));
        return result;
    }
    if (!read.error.empty()) {
        result.errors.push_back(with_path(read.error, read.name, file));
        return result;
    }
    const schedule::ScheduleReading schedule =
        schedule::read_schedule(read.section(schedule::kScheduleSection), read.name, file.parent_path());
    for (const std::string& error : schedule.errors)
        result.errors.push_back(with_path(error, read.name, file));
    if (schedule.hours)
        result.open = [hours = *schedule.hours](std::int64_t from_ms, std::int64_t to_ms) {
            return open_spans(hours, from_ms, to_ms);
        };
    return result;
}

std::vector<TimeSpan> open_spans(const schedule::OpeningHours& hours, std::int64_t from_ms, std::int64_t to_ms)
{
    std::vector<TimeSpan> spans;
    std::int64_t at = seconds_of(from_ms);
    // A plain flag and time rather than an optional: GCC's optimiser takes
    // an optional's value here for unset (-Wmaybe-uninitialized).
    bool open = hours.isOpen(at);
    std::int64_t openedAtMs = from_ms;
    // nextChange gives the first change after `at`, or none when there is
    // none ahead: an exhibit open then stays open to the end.
    while (const std::optional<schedule::Change> change = hours.nextChange(at)) {
        const std::int64_t changeMs = change->unixSeconds * 1000;
        if (changeMs >= to_ms)
            break;
        if (change->opens && !open) {
            open = true;
            openedAtMs = std::max(changeMs, from_ms);
        } else if (!change->opens && open) {
            if (changeMs > openedAtMs)
                spans.push_back({openedAtMs, changeMs});
            open = false;
        }
        at = change->unixSeconds;
    }
    if (open && openedAtMs < to_ms)
        spans.push_back({openedAtMs, to_ms});
    return spans;
}

}  // namespace velmora::stats::tool
