#pragma once
// The port sequences that move the viewer, shared by the console program and
// the single-action programs. Each works on the data register at `address`
// and the status register at `address` + 1.
//
// Each sequence runs whole: it holds the port for its whole run (see
// PortLibrary::claimForSequence), so a sequence of another program waits
// for it instead of interleaving. Each watches `stop` while it waits: a
// program that is asked to end gets the motor switched off at once (the lamp
// as it was) and the sequence returns Stopped. Every path out of a sequence
// that switched the motor on switches it off.

#include "core/clock.h"
#include "device/port_library.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmora::device {

// The longest the drum may take to reach its zero position: a full turn of
// the largest drum (21 positions at 600 ms) with ample margin. A viewer that
// is unplugged or whose zero sensor fails would otherwise hold the motor on
// for ever.
constexpr Millis kZeroSearchLimit{20000};

constexpr int kMotorPulseMs = 600;
constexpr int kSettleBeforeZeroCheckMs = 500;
// How often a pause looks at the stop request: well within the 100 ms in
// which a motor must stop when the program is asked to end.
constexpr Millis kStopCheckInterval{10};

constexpr bool is_at_zero(std::uint8_t status)
{
    return (status & kZeroSensorBits) == 0;
}

enum class SequenceEnd {
    Done,            // ran whole
    AlreadyAtZero,   // return to zero: the drum stood at zero, the motor never ran
    ZeroNotReached,  // return to zero: not within the limit; motor switched off
    Stopped,         // the program is ending; motor switched off
    PortBusy,        // another program held the port past the limit; nothing sent
    PortFault,       // a register read failed; motor switched off
};

struct SequenceOutcome {
    SequenceEnd end = SequenceEnd::Done;
    std::string problem;  // for PortBusy and PortFault: what went wrong, for a person
};

// Lamp on, motor off, select lines 00: writes 2.
SequenceOutcome switch_lamp_on(const PortLibrary& port, std::uint16_t address, Clock& clock,
                               const StopRequested& stop = {});
// Lamp and motor off, select lines 00: writes 0.
SequenceOutcome switch_all_off(const PortLibrary& port, std::uint16_t address, Clock& clock,
                               const StopRequested& stop = {});
// One motor pulse with the lamp on: writes 3, waits 600 ms, writes 2.
SequenceOutcome advance_one_slide(const PortLibrary& port, std::uint16_t address, Clock& clock,
                                  const StopRequested& stop = {});

// The whole return to zero: writes 0, calls `whileSettling` (may be empty),
// waits 500 ms, then runs the drum to zero as run_drum_to_zero() does.
SequenceOutcome return_to_zero(const PortLibrary& port, std::uint16_t address, Clock& clock,
                               const StopRequested& stop = {}, const std::function<void()>& whileSettling = {},
                               Micros limit = kZeroSearchLimit);

// Reads the zero sensor; away from zero runs the motor (writes 1) and reads
// without pause until the sensor reports zero or `limit` has passed, then
// switches everything off (writes 0).
SequenceOutcome run_drum_to_zero(const PortLibrary& port, std::uint16_t address, Clock& clock,
                                 const StopRequested& stop = {}, Micros limit = kZeroSearchLimit);

// The hand-button scan: one read for the next-slide button, then four writes
// of the select lines each followed at once by a read of the language line.
// `latch` is the last value written to the data register; it is updated with
// every write. `code` is 0 (none), 1 (next slide) or 2..5 (language 1..4);
// the highest code wins. A scan that did not run whole reports no button.
struct HandButtonScan {
    int code = 0;
    SequenceOutcome outcome;
};
HandButtonScan scan_hand_buttons(const PortLibrary& port, std::uint16_t address, std::uint8_t& latch,
                                 std::uint8_t& scanValue, Clock& clock, const StopRequested& stop = {});

// A pause of the sequences: sleeps `duration` in steps of at most
// kStopCheckInterval. False when `stop` cut it short.
bool pause_unless_stopped(Clock& clock, Micros duration, const StopRequested& stop);

}  // namespace velmora::device
