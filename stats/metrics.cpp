#include "stats/metrics.h"

#include "audio/audio_library.h"
#include "show/show_observer.h"

#include <cmath>
#include <cstdio>

namespace velmora::stats {

namespace {

// A sample value: integers as integers, other numbers with enough digits to
// read back; never a locale's comma.
std::string number(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<std::int64_t>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string result = text;
    for (char& c : result)
        if (c == ',')
            c = '.';
    return result;
}

// A label value with backslash, double quote and line feed escaped.
std::string label_value(const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

class Exposition {
public:
    void family(const char* name, const char* type, const char* help)
    {
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    void sample(const std::string& name, double value, const std::string& labels = {})
    {
        text_ += name + (labels.empty() ? "" : "{" + labels + "}") + " " + number(value) + "\n";
    }
    std::string text() && { return std::move(text_); }

private:
    std::string text_;
};

const char* state_name(ShowState state)
{
    switch (state) {
    case ShowState::Stopped:
        return "stopped";
    case ShowState::Waiting:
        return "waiting";
    case ShowState::Presenting:
        return "presenting";
    case ShowState::Halted:
        return "halted";
    }
    return "stopped";
}

}  // namespace

const FaultCodes fault_codes[3] = {
    {"audio", audio::kAlreadyOpen},
    {"port", show::kLastPortFaultCode},
    {"drum", show::kLastDrumFaultCode},
};

namespace {

void recorded_figures(Exposition& out, const RecordedFigures& r)
{
    out.family("velmora_presentations_total", "counter", "Presentations ended, by language and outcome.");
    std::map<std::pair<std::string, std::string>, std::int64_t> presentations;
    for (const char* language : presentation_languages)
        for (const char* outcome : presentation_outcomes)
            presentations[{language, outcome}] = 0;
    for (const auto& [key, count] : r.presentations)
        presentations[key] += count;
    for (const auto& [key, count] : presentations)
        out.sample("velmora_presentations_total", static_cast<double>(count),
                   "language=\"" + label_value(key.first) + "\",outcome=\"" + label_value(key.second) + "\"");

    out.family("velmora_presentation_duration_seconds", "summary",
               "Duration of the presentations that ended with a known end.");
    out.sample("velmora_presentation_duration_seconds_sum", r.durationSecondsSum);
    out.sample("velmora_presentation_duration_seconds_count", static_cast<double>(r.durationCount));
    out.family("velmora_last_presentation_start_timestamp_seconds", "gauge",
               "Unix time at which the latest presentation started; 0 without one.");
    out.sample("velmora_last_presentation_start_timestamp_seconds", r.lastPresentationStartUnixSeconds.value_or(0));

    out.family("velmora_ignored_presses_total", "counter", "Language buttons pressed with no language behind them.");
    out.sample("velmora_ignored_presses_total", static_cast<double>(r.ignoredPresses));

    out.family("velmora_lamp_current_seconds", "gauge", "Burning time of the lamp now in the viewer.");
    out.sample("velmora_lamp_current_seconds", r.lampSecondsCurrent);
    out.family("velmora_lamp_lifetime_seconds_total", "counter", "Burning time of all the viewer's lamps.");
    out.sample("velmora_lamp_lifetime_seconds_total", r.lampSecondsLifetime);
    out.family("velmora_lamp_rated_seconds", "gauge", "The rated life of a lamp.");
    out.sample("velmora_lamp_rated_seconds", r.ratedLampSeconds);
    out.family("velmora_lamp_warning_seconds", "gauge", "Burning time after which the lamp is due for replacing.");
    out.sample("velmora_lamp_warning_seconds", r.lampWarningSeconds);

    out.family("velmora_motor_steps_total", "counter", "Times the drum motor was switched on.");
    out.sample("velmora_motor_steps_total", static_cast<double>(r.motorSteps));

    out.family("velmora_faults_total", "counter",
               "Faults by source (audio, port, drum) and code (the audio library's, or the port's and drum's own).");
    std::map<std::pair<std::string, int>, std::int64_t> faults;
    for (const FaultCodes& codes : fault_codes)
        for (int code = 1; code <= codes.last; ++code)
            faults[{codes.source, code}] = 0;
    for (const auto& [key, count] : r.faults)
        faults[key] += count;
    for (const auto& [key, count] : faults)
        out.sample("velmora_faults_total", static_cast<double>(count),
                   "source=\"" + label_value(key.first) + "\",code=\"" + std::to_string(key.second) + "\"");
    out.family("velmora_last_fault_timestamp_seconds", "gauge", "Unix time of the latest fault; 0 without one.");
    out.sample("velmora_last_fault_timestamp_seconds", r.lastFaultUnixSeconds.value_or(0));
}

}  // namespace

std::string prometheus_text(const MetricsSnapshot& s)
{
    Exposition out;
    out.family("velmora_build_info", "gauge", "The console's version; always 1.");
    out.sample("velmora_build_info", 1, "version=\"" + label_value(s.version) + "\"");
    out.family("velmora_start_time_seconds", "gauge", "Unix time at which the console started.");
    out.sample("velmora_start_time_seconds", s.startUnixSeconds);

    out.family("velmora_show_state", "gauge", "1 for the state the show is in, 0 for the others.");
    for (ShowState state : {ShowState::Stopped, ShowState::Waiting, ShowState::Presenting, ShowState::Halted})
        out.sample("velmora_show_state", state == s.state ? 1 : 0, std::string("state=\"") + state_name(state) + "\"");
    if (s.portOk) {
        out.family("velmora_port_ok", "gauge", "1 while the viewer's port answers, 0 while it cannot be used.");
        out.sample("velmora_port_ok", *s.portOk ? 1 : 0);
    }
    out.family("velmora_lamp_on", "gauge", "1 while the lamp burns.");
    out.sample("velmora_lamp_on", s.lampOn ? 1 : 0);

    if (s.scheduleOpen) {
        out.family("velmora_schedule_open", "gauge",
                   "1 while the opening hours have the exhibit open, 0 while closed.");
        out.sample("velmora_schedule_open", *s.scheduleOpen ? 1 : 0);
        if (s.nextScheduleChangeUnixSeconds) {
            out.family("velmora_schedule_next_change_timestamp_seconds", "gauge",
                       "Unix time at which the opening hours next open or close the exhibit.");
            out.sample("velmora_schedule_next_change_timestamp_seconds", *s.nextScheduleChangeUnixSeconds);
        }
    }

    if (s.recorded)
        recorded_figures(out, *s.recorded);

    out.family("velmora_statistics_database_ok", "gauge",
               "1 while the statistics database takes the console's records, 0 while they are held in memory.");
    out.sample("velmora_statistics_database_ok", s.databaseUsable ? 1 : 0);
    out.family("velmora_statistics_database_replaced_total", "counter",
               "Corrupt statistics databases moved aside and started anew since the console started.");
    out.sample("velmora_statistics_database_replaced_total", static_cast<double>(s.databasesReplaced));
    out.family("velmora_records_held", "gauge", "Records held in memory until the statistics database takes them.");
    out.sample("velmora_records_held", static_cast<double>(s.recordsHeld));
    out.family("velmora_records_dropped_total", "counter",
               "Records dropped since the console started because the statistics could not keep up.");
    out.sample("velmora_records_dropped_total", static_cast<double>(s.recordsDropped));
    return std::move(out).text();
}

}  // namespace velmora::stats
