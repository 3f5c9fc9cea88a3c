#pragma once
// A service manager for the tests: records what it is told and when, and
// says whether its watchdog would have ended the program.

#include "core/clock.h"
#include "core/service_notifier.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

class RecordingNotifier final : public ServiceNotifier {
public:
    RecordingNotifier(const Clock& clock, std::optional<Micros> watchdogTimeout)
        : clock_(clock),
          timeout_(watchdogTimeout),
          since_(clock.now())
    {
    }

    void ready() override { ++readyCount; }
    void keepAlive() override { keepAlives.push_back(clock_.now()); }
    void status(const std::string& text) override { statuses.push_back(text); }
    void stopping() override { ++stoppingCount; }
    std::optional<Micros> watchdogTimeout() const override { return timeout_; }

    // The longest time without a keep-alive, from this notifier's creation
    // until now.
    Micros longestSilence() const
    {
        Micros longest{0};
        Micros previous = since_;
        for (Micros at : keepAlives) {
            longest = std::max(longest, at - previous);
            previous = at;
        }
        return std::max(longest, clock_.now() - previous);
    }

    bool watchdogWouldTrip() const { return timeout_ && longestSilence() >= *timeout_; }

    std::vector<Micros> keepAlives;
    std::vector<std::string> statuses;
    int readyCount = 0;
    int stoppingCount = 0;

private:
    const Clock& clock_;
    std::optional<Micros> timeout_;
    Micros since_;
};

}  // namespace velmora::testing
