#pragma once
// The port sequences that move the viewer, shared by the console program and
// the single-action programs. Each works on the data register at `address`
// and the status register at `address` + 1.

#include "core/clock.h"
#include "device/port_library.h"

#include <cstdint>

namespace velmora::device {

// The longest the drum may take to reach its zero position: a full turn of
// the largest drum (21 positions at 600 ms) with ample margin. A viewer that
// is unplugged or whose zero sensor fails would otherwise hold the motor on
// for ever.
constexpr Millis kZeroSearchLimit{20000};

constexpr int kMotorPulseMs = 600;
constexpr int kSettleBeforeZeroCheckMs = 500;

constexpr bool is_at_zero(std::uint8_t status) { return (status & kZeroSensorBits) == 0; }

// Lamp on, motor off, select lines 00: writes 2.
void switch_lamp_on(const PortLibrary& port, std::uint16_t address);
// Lamp and motor off, select lines 00: writes 0.
void switch_all_off(const PortLibrary& port, std::uint16_t address);
// One motor pulse with the lamp on: writes 3, waits 600 ms, writes 2.
void advance_one_slide(const PortLibrary& port, std::uint16_t address, Clock& clock);

enum class ZeroSearch { AlreadyThere, Reached, TimedOut };
// Reads the zero sensor; away from zero runs the motor (writes 1) and reads
// without pause until the sensor reports zero or `limit` has passed, then
// switches everything off (writes 0).
ZeroSearch run_drum_to_zero(const PortLibrary& port, std::uint16_t address, Clock& clock,
                            Micros limit = kZeroSearchLimit);

// The hand-button scan: one read for the next-slide button, then four writes
// of the select lines each followed at once by a read of the language line.
// `latch` is the last value written to the data register; it is updated with
// every write. Returns 0 (none), 1 (next slide) or 2..5 (language 1..4); the
// highest code wins.
int scan_hand_buttons(const PortLibrary& port, std::uint16_t address, std::uint8_t& latch,
                      std::uint8_t& scanValue);

}  // namespace velmora::device
