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
    int code = 0;
    std::string message;
};

// Added to the counters: lamp time to both the lifetime and the current
// lamp, steps to the motor.
struct CounterDeltas {
    std::int64_t lampMs = 0;
    std::int64_t motorSteps = 0;
};

using Record = std::variant<PresentationOpened, PresentationClosed, PressIgnored, FaultMet, CounterDeltas>;

}  // namespace velmora::stats
