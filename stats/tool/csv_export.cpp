#include "stats/tool/csv_export.h"

#include "stats/tool/text_report.h"

namespace velmora::stats::tool {

namespace {

constexpr std::string_view line_end = "\r\n";

constexpr std::string_view header =
    "date,hour,language,started,completed,abandoned,fault,interrupted,power_loss,unfinished,mean_duration_s";

}  // namespace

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
