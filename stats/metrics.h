#pragma once
// The console's state in Prometheus's text exposition format, for
// node_exporter's textfile collector. Every name begins with velmora_.
//
// The counters are the statistics database's totals, with what the console
// has not yet written to it: they never go down when the console starts
// again. Until the database has been read they are left out, never written
// as 0. Every labelled series is written for every value its labels can
// take, at 0 where nothing happened yet.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velmora::stats {

enum class ShowState { Stopped, Waiting, Presenting, Halted };

// What the statistics database holds, as the metrics show it.
struct RecordedFigures {
    // (language "1".."4" or "none", outcome) -> presentations ended so.
    std::map<std::pair<std::string, std::string>, std::int64_t> presentations;
    double durationSecondsSum = 0;
    std::int64_t durationCount = 0;
    std::optional<double> lastPresentationStartUnixSeconds;
    std::int64_t ignoredPresses = 0;
    double lampSecondsCurrent = 0;
    double lampSecondsLifetime = 0;
    double ratedLampSeconds = 0;
    double lampWarningSeconds = 0;
    std::int64_t motorSteps = 0;
    // (source "audio", "port" or "drum", code) -> faults.
    std::map<std::pair<std::string, int>, std::int64_t> faults;
    std::optional<double> lastFaultUnixSeconds;
};

struct MetricsSnapshot {
    std::string version;
    double startUnixSeconds = 0;
    ShowState state = ShowState::Stopped;
    std::optional<bool> portOk;  // unknown until the port was bound
    bool lampOn = false;
    bool databaseUsable = false;
    // Since the console started: corrupt databases moved aside.
    std::int64_t databasesReplaced = 0;
    std::int64_t recordsHeld = 0;
    std::int64_t recordsDropped = 0;
    std::optional<RecordedFigures> recorded;  // none until the database was read
    // The opening hours: none while no schedule is on; the next change none
    // when the exhibit never opens or closes again.
    std::optional<bool> scheduleOpen;
    std::optional<double> nextScheduleChangeUnixSeconds;
};

// The values the labels of velmora_presentations_total and
// velmora_faults_total can take.
inline constexpr const char* presentation_languages[] = {"1", "2", "3", "4", "none"};
inline constexpr const char* presentation_outcomes[] = {"completed", "abandoned", "fault", "interrupted"};
struct FaultCodes {
    const char* source;
    int last;  // codes 1..last
};
extern const FaultCodes fault_codes[3];

std::string prometheus_text(const MetricsSnapshot& snapshot);

}  // namespace velmora::stats
