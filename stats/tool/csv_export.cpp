#include "stats/tool/csv_export.h"

#include "stats/tool/text_report.h"

namespace velmora::stats::tool {

namespace {

constexpr std::string_view line_end = "\r\n";

constexpr std::string_view header =
    "date,hour,language,started,completed,abandoned,fault,interrupted,power_loss,unfinished,mean_duration_s";

constexpr std::string_view days_header = "date,show_hours,console_hours,presentations,starts,crashes";
constexpr std::string_view opening_hours_header = ",open_hours,show_open_hours";

std::string hours_field(std::int64_t ms)
{
    return decimal_text(static_cast<double>(ms) / 3.6e6, 2);
}

std::string optional_hours_field(const std::optional<std::int64_t>& ms)
{
    return ms ? hours_field(*ms) : std::string();
}

}  // namespace

std::string days_csv_text(const std::vector<DayAvailability>& days, bool with_opening_hours)
{
    std::string csv(days_header);
    if (with_opening_hours)
        csv += opening_hours_header;
    csv += line_end;
    for (const DayAvailability& day : days) {
        csv += csv_field(day.date) + ',' + hours_field(day.show_ms) + ',' + hours_field(day.console_ms) + ',' +
               std::to_string(day.presentations) + ',' + std::to_string(day.starts) + ',' +
               std::to_string(day.unclean_ends);
        if (with_opening_hours)
            csv += ',' + optional_hours_field(day.open_ms) + ',' + optional_hours_field(day.show_while_open_ms);
        csv += line_end;
    }
    return csv;
}

std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csv_text(const std::vector<HourlyRow>& rows)
{
    std::string csv(header);
    csv += line_end;
    for (const HourlyRow& row : rows) {
        const OutcomeCounts& counts = row.counts;
        const std::optional<double> mean = counts.meanDurationSeconds();
        const std::string fields[] = {
            csv_field(row.date),
            std::to_string(row.hour),
            language_name(row.language),
            std::to_string(counts.started),
            std::to_string(counts.completed),
            std::to_string(counts.abandoned),
            std::to_string(counts.fault),
            std::to_string(counts.interrupted),
            std::to_string(counts.power_loss),
            std::to_string(counts.unfinished),
            mean ? decimal_text(*mean, 1) : std::string(),
        };
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i > 0)
                csv += ',';
            csv += fields[i];
        }
        csv += line_end;
    }
    return csv;
}

}  // namespace velmora::stats::tool
