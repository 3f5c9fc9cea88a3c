#include "stats/tool/text_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace velmora::stats::tool {

namespace {

constexpr int label_width = 34;
constexpr int histogram_width = 40;

std::string hours_figure(double hours)
{
    return decimal_text(hours, 1) + " h";
}

void row(std::ostringstream& out, const std::string& label, const std::string& value)
{
    out << "  " << std::left << std::setw(label_width) << label << value << '\n';
}

void row(std::ostringstream& out, const std::string& label, std::int64_t value)
{
    row(out, label, std::to_string(value));
}

void outcomes(std::ostringstream& out, const OutcomeCounts& counts)
{
    row(out, "Presentations started", counts.started);
    row(out, "  completed", counts.completed);
    row(out, "  abandoned", counts.abandoned);
    row(out, "  halted by a fault", counts.fault);
    row(out, "  interrupted", counts.interrupted);
    // Only older consoles wrote power losses: the line stays away without one.
    if (counts.power_loss > 0)
        row(out, "  cut by a power loss", counts.power_loss);
    row(out, "  not ended yet", counts.unfinished);
    const std::optional<double> mean = counts.meanDurationSeconds();
    row(out, "Mean duration", mean ? duration_text(*mean) : "-");
}

void by_language(std::ostringstream& out, const std::map<int, OutcomeCounts>& languages)
{
    // An interrupted presentation and a power loss of an older console are
    // the same event: one column.
    out << "  By language       started  completed  abandoned    fault  interrupted  not ended\n";
    // Languages 1 to 4, then the presentations without a sound track.
    for (const int language : {1, 2, 3, 4, no_language}) {
        const auto found = languages.find(language);
        if (found == languages.end())
            continue;
        const OutcomeCounts& counts = found->second;
        const std::string name = language == no_language ? "no track" : language_name(language);
        out << "    " << std::left << std::setw(12) << name << std::right << std::setw(9) << counts.started
            << std::setw(11) << counts.completed << std::setw(11) << counts.abandoned << std::setw(9) << counts.fault
            << std::setw(13) << counts.interrupted + counts.power_loss << std::setw(11) << counts.unfinished << '\n';
    }
}

// One line per hour with presentations: a bar scaled to the busiest hour.
void by_hour(std::ostringstream& out, const std::array<std::int64_t, 24>& started)
{
    const std::int64_t busiest = *std::max_element(started.begin(), started.end());
    out << "  By hour (presentations started)\n";
    for (std::size_t hour = 0; hour < started.size(); ++hour) {
        if (started[hour] == 0)
            continue;
        const auto length =
            static_cast<std::size_t>(std::max<std::int64_t>(1, started[hour] * histogram_width / busiest));
        out << "    " << std::right << std::setw(2) << std::setfill('0') << hour << std::setfill(' ') << ":00  "
            << std::left << std::setw(histogram_width) << std::string(length, '#') << ' ' << started[hour] << '\n';
    }
}

void period(std::ostringstream& out, const PeriodReport& report)
{
    out << report.title;
    if (report.days.first == report.days.last)
        out << ", " << report.days.last;
    else if (report.days.first.empty())
        out << ", up to " << report.days.last;
    else
        out << ", " << report.days.first << " to " << report.days.last;
    out << '\n';
    const Totals& totals = report.totals;
    outcomes(out, totals.all);
    row(out, "Ignored presses", totals.ignored_presses);
    if (totals.all.started > 0) {
        by_language(out, totals.by_language);
        by_hour(out, totals.started_by_hour);
    }
    out << '\n';
}

void lamp(std::ostringstream& out, const LampStatus& lamp, const TimeText& time_text)
{
    const LampSettings& settings = lamp.settings;
    out << "Lamp\n";
    const double left = lamp.hoursLeft();
    row(out, "Current lamp",
        hours_figure(lamp.currentHours()) + " of " + hours_text(settings.rated_hours) + " h rated, " +
            (left >= 0 ? hours_figure(left) + " left" : hours_figure(-left) + " past it"));
    row(out, "Warning at", hours_text(settings.warning_hours) + " h");
    row(out, "All lamps together", hours_figure(lamp.lifetimeHours()));
    std::string replaced = std::to_string(lamp.lamps_replaced);
    if (lamp.last_replaced_ms)
        replaced += ", the last on " + time_text(*lamp.last_replaced_ms);
    row(out, "Lamps replaced", replaced);
    if (lamp.pastWarning()) {
        out << "  WARNING: the current lamp has burnt " << hours_figure(lamp.currentHours()) << ", past the warning at "
            << hours_text(settings.warning_hours) << " h.\n"
            << "  Replace it soon, then run: viewer_stats lamp-replaced\n";
    }
    out << "Motor\n";
    row(out, "Drum steps", lamp.motor_steps);
    out << '\n';
}

void faults(std::ostringstream& out, const std::vector<FaultRecord>& faults, const TimeText& time_text)
{
    out << "Latest faults\n";
    if (faults.empty())
        out << "  none recorded\n";
    for (const FaultRecord& fault : faults)
        out << "  " << time_text(fault.at_ms) << "  " << fault.source << " code " << fault.code << "  " << fault.message
            << '\n';
}

// What a day's figures say: the exhibit down or closed, open without
// visitors, or cut short by a crash.
std::string day_note(const DayAvailability& day)
{
    if (day.open_ms == 0 && day.show_ms == 0)
        return "closed";
    if (day.console_ms == 0)
        return "console not running";
    if (day.show_ms == 0)
        return "show not running";
    if (day.presentations == 0)
        return "no visitors";
    return day.unclean_ends > 0 ? "console ended unexpectedly" : "";
}

std::string hours_column(std::int64_t ms, int width)
{
    std::ostringstream text;
    text << std::right << std::setw(width) << decimal_text(static_cast<double>(ms) / 3.6e6, 1);
    return text.str();
}

// With opening hours, two more columns: the hours open by them and the
// show's hours within them.
void availability(std::ostringstream& out, const std::vector<DayAvailability>& days,
                  const std::string& opening_hours_file)
{
    if (days.empty())
        return;
    const bool open = !opening_hours_file.empty();
    out << "Availability (hours the show served visitors, hours the console ran)\n";
    out << "  Date          Show  Console" << (open ? "   Open  Show open" : "")
        << "  Presentations  Starts  Crashes\n";
    for (const DayAvailability& day : days) {
        out << "  " << day.date << hours_column(day.show_ms, 8) << hours_column(day.console_ms, 9);
        if (open)
            out << hours_column(day.open_ms.value_or(0), 7) << hours_column(day.show_while_open_ms.value_or(0), 11);
        out << std::right << std::setw(15) << day.presentations << std::setw(8) << day.starts << std::setw(9)
            << day.unclean_ends;
        const std::string note = day_note(day);
        if (!note.empty())
            out << "  " << note;
        out << '\n';
    }
    if (open)
        out << "  Open: hours open by the opening hours of " << opening_hours_file
            << "; Show open: the show's hours within them.\n";
    out << "  Crashes: runs that ended without a normal end (a crash, a kill, a power cut).\n\n";
}

}  // namespace

std::string duration_text(double seconds)
{
    const auto whole = static_cast<std::int64_t>(std::llround(seconds));
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole % 3600 / 60));
    else if (whole >= 60)
        std::snprintf(text, sizeof text, "%lld min %lld s", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(whole));
    return text;
}

std::string decimal_text(double value, int decimals)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string language_name(int language)
{
    return language == no_language ? "none" : std::to_string(language);
}

std::string text_report(const ReportData& data, const TimeText& time_text)
{
    std::ostringstream out;
    out << "Visitor statistics from " << data.database << "\n\n";
    for (const PeriodReport& report : data.periods)
        period(out, report);
    availability(out, data.availability, data.opening_hours_file);
    lamp(out, data.lamp, time_text);
    faults(out, data.faults, time_text);
    return out.str();
}

}  // namespace velmora::stats::tool
