#pragma once
// What the console hands to the statistics database, one record at a time,
// in the order things happened. Times are Unix time in milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velmora::stats {

// The console's own number for a presentation, unique while it runs: the
// close names the presentation that the open began.
using PresentationId = std::uint64_t;

struct PresentationOpened {
    PresentationId id = 0;
    std::int64_t startedMs = 0;
    std::string localDate;
    int localHour = 0;
    char mode = 'A';
    std::optional<int> language;  // none in mode D
    int slidesInDrum = 0;
};

struct PresentationClosed {
    PresentationId id = 0;
    std::int64_t endedMs = 0;
    std::string outcome;          // 'completed', 'abandoned' or 'fault'
    std::optional<int> language;  // the last one chosen
    int slidesShown = 0;
};

struct PressIgnored {
    std::string localDate;
    int localHour = 0;
};

struct FaultMet {
    std::int64_t atMs = 0;
    std::string source;  // 'audio', 'port' or 'drum'
    int code = 0;
    std::string message;
};

// The console started (one row per run); it ended normally. A run that
// never ended normally was cut by a crash, a kill or a power cut.
struct RunStarted {
    std::int64_t startedMs = 0;
};
struct RunEnded {
    std::int64_t endedMs = 0;
};

// The show began or ceased serving visitors ("Start show"; "Stop show", a
// halt, the console's end).
struct ShowRunning {
    std::int64_t atMs = 0;
    bool running = false;
};

// Added to the counters: lamp time to both the lifetime and the current
// lamp, steps to the motor.
struct CounterDeltas {
    std::int64_t lampMs = 0;
    std::int64_t motorSteps = 0;
};

using Record = std::variant<PresentationOpened, PresentationClosed, PressIgnored, FaultMet, CounterDeltas, RunStarted,
                            RunEnded, ShowRunning>;

}  // namespace velmora::stats
