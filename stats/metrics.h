#pragma once
// The console's state in Prometheus's text exposition format, for
// node_exporter's textfile collector. Every name begins with velmora_.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velmora::stats {

enum class ShowState { Stopped, Waiting, Presenting, Halted };

struct MetricsSnapshot {
    std::string version;
    ShowState state = ShowState::Stopped;
    // Since the console started: (language "1".."4" or "none", outcome).
    std::map<std::pair<std::string, std::string>, std::int64_t> presentations;
    double durationSecondsSum = 0;
    std::int64_t durationCount = 0;
    std::int64_t ignoredPresses = 0;
    bool lampOn = false;
    double lampSecondsCurrent = 0;
    double lampSecondsLifetime = 0;
    double ratedLampSeconds = 0;
    double lampWarningSeconds = 0;
    std::int64_t motorSteps = 0;
    std::map<int, std::int64_t> faultsByCode;
    std::optional<double> lastFaultUnixSeconds;
    bool databaseUsable = true;
    // Since the console started: corrupt databases moved aside, and records
    // the writer could not keep up with.
    std::int64_t databasesReplaced = 0;
    std::int64_t recordsDropped = 0;
};

std::string prometheus_text(const MetricsSnapshot& snapshot);

}  // namespace velmora::stats
