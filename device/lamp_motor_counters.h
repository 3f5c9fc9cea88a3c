#pragma once
// The lamp's burning time and the drum motor's steps, counted from what a
// program writes to the data register: the lamp bit on is the lamp burning,
// and each switch of the motor bit from off to on is one motor step (an
// advance by one slide is one step; a whole return to zero, however many
// positions the drum turns, is one step too).
//
// The console counts through count_lamp_and_motor(), a decorator over its
// port; the single-action programs count nothing.

#include "core/clock.h"
#include "device/port_library.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace velmora::device {

class LampMotorCounters {
public:
    // A value written to the data register at `at` (the clock's time).
    void written(std::uint8_t value, Micros at);

    // Totals since the counters began, the lamp's current burn included up
    // to `now`.
    std::int64_t lampMs(Micros now) const;
    std::int64_t motorSteps() const;
    bool lampOn() const;
    // How often the lamp went on or off: a reader that remembers it sees
    // that the lamp changed since it last looked.
    std::int64_t lampSwitches() const;

private:
    mutable std::mutex mutex_;
    bool lampOn_ = false;
    bool motorOn_ = false;
    Micros lampOnSince_{0};
    Micros lampBurnt_{0};  // finished burns
    std::int64_t motorSteps_ = 0;
    std::int64_t lampSwitches_ = 0;
};

// `port` whose writes also reach `counters`, timed by `clock`. A port
// without a write entry stays without one: nothing is written, nothing counted.
PortLibrary count_lamp_and_motor(PortLibrary port, std::shared_ptr<LampMotorCounters> counters, Clock& clock);

}  // namespace velmora::device
