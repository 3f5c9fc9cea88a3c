/*
 * Drives the viewer's lamp, motor and select lines by writes to the data register, choosing its
 * next step from reads of the status register. The public sequences hand their work to claimed(),
 * which looks at the stop request, takes the port and keeps it while the work runs. Both ways of
 * seeking zero share drum_to_zero_claimed(), which expects the port to be held already.
 */
#include "device/viewer_sequences.h"

#include <algorithm>
#include <utility>

namespace velmora::device {

namespace {

std::uint16_t status_register(std::uint16_t address)
{
    return static_cast<std::uint16_t>(address + 1);
}

bool stop_requested(const StopRequested& stop)
{
    return stop && stop();
}

// Runs `body` with the port held for it; a claim that cannot be had sends
// nothing at all.
template <typename Body>
SequenceOutcome claimed(const PortLibrary& port, Clock& clock, const StopRequested& stop, Body body)
{
    if (stop_requested(stop))
        return {SequenceEnd::Stopped, {}};
    // The claim is a local, so it lives until body() has returned, and the write that switches the
    // motor off still falls under it.
    const PortClaim claim = port.claimForSequence(clock, stop);
    if (claim.stopped)
        return {SequenceEnd::Stopped, {}};
    if (!claim.held())
        return {SequenceEnd::PortBusy, claim.problem};
    return body();
}

SequenceOutcome port_fault(const PortLibrary& port, std::uint16_t address, std::uint8_t motorOff, std::string problem)
{
    // The caller picks the byte: the drum search passes 0, the button scan its latch without the
    // motor bit, which leaves the lamp as it was.
    port.write(address, motorOff);
    return {SequenceEnd::PortFault, std::move(problem)};
}

// Away from zero: the motor runs until the sensor reports zero, the limit
// has passed, the program ends or the sensor cannot be read.
SequenceOutcome drum_to_zero_claimed(const PortLibrary& port, std::uint16_t address, Clock& clock,
                                     const StopRequested& stop, Micros limit)
{
    const RegisterRead first = port.readRegister(status_register(address));
    if (!first.value)
        return port_fault(port, address, 0, first.problem);
    if (is_at_zero(*first.value))
        return {SequenceEnd::AlreadyAtZero, {}};
    port.write(address, kMotorBit);
    const Micros giveUpAt = clock.now() + limit;
    // Running out of time is the preset result: the deadline's break leaves it alone, the other
    // breaks replace it first.
    SequenceOutcome outcome{SequenceEnd::ZeroNotReached, {}};
    for (;;) {
        // No pause: the sensor is read again at once, as fast as the port answers.
        const RegisterRead status = port.readRegister(status_register(address));
        if (!status.value) {
            outcome = {SequenceEnd::PortFault, status.problem};
            break;
        }
        // Zero is tested before the stop request and the deadline, so a drum that arrives on the
        // last pass still counts as Done.
        if (is_at_zero(*status.value)) {
            outcome = {SequenceEnd::Done, {}};
            break;
        }
        if (stop_requested(stop)) {
            outcome = {SequenceEnd::Stopped, {}};
            break;
        }
        if (clock.now() >= giveUpAt)
            break;
    }
    // Every break of the loop ends here, a failed read included, so this one write switches the
    // motor off for all of them.
    port.write(address, 0);
    return outcome;
}

}  // namespace

bool pause_unless_stopped(Clock& clock, Micros duration, const StopRequested& stop)
{
    const Micros end = clock.now() + duration;
    for (Micros now = clock.now(); now < end; now = clock.now()) {
        if (stop_requested(stop))
            return false;
        // The last step is cut to what is left: with 4 ms to go it sleeps 4 ms, not 10.
        clock.sleep(std::min<Micros>(end - now, kStopCheckInterval));
    }
    // Catches a request that came during the last step, or one already standing when the duration
    // is zero.
    return !stop_requested(stop);
}

SequenceOutcome switch_lamp_on(const PortLibrary& port, std::uint16_t address, Clock& clock, const StopRequested& stop)
{
    return claimed(port, clock, stop, [&]() -> SequenceOutcome {
        port.write(address, kLampBit);
        return {};
    });
}

SequenceOutcome switch_all_off(const PortLibrary& port, std::uint16_t address, Clock& clock, const StopRequested& stop)
{
    return claimed(port, clock, stop, [&]() -> SequenceOutcome {
        port.write(address, 0);
        return {};
    });
}

SequenceOutcome advance_one_slide(const PortLibrary& port, std::uint16_t address, Clock& clock,
                                  const StopRequested& stop)
{
    return claimed(port, clock, stop, [&]() -> SequenceOutcome {
        port.write(address, kLampBit | kMotorBit);
        const bool whole = pause_unless_stopped(clock, Millis(kMotorPulseMs), stop);
        // Runs whether or not the pulse was cut short, so the motor stops and the lamp stays lit
        // either way.
        port.write(address, kLampBit);
        return {whole ? SequenceEnd::Done : SequenceEnd::Stopped, {}};
    });
}

SequenceOutcome run_drum_to_zero(const PortLibrary& port, std::uint16_t address, Clock& clock,
                                 const StopRequested& stop, Micros limit)
{
    return claimed(port, clock, stop, [&] { return drum_to_zero_claimed(port, address, clock, stop, limit); });
}

SequenceOutcome return_to_zero(const PortLibrary& port, std::uint16_t address, Clock& clock, const StopRequested& stop,
                               const std::function<void()>& whileSettling, Micros limit)
{
    return claimed(port, clock, stop, [&]() -> SequenceOutcome {
        port.write(address, 0);
        if (whileSettling)
            whileSettling();
        if (!pause_unless_stopped(clock, Millis(kSettleBeforeZeroCheckMs), stop))
            return {SequenceEnd::Stopped, {}};
        // The port is already held here; run_drum_to_zero() would claim it a second time.
        return drum_to_zero_claimed(port, address, clock, stop, limit);
    });
}

HandButtonScan scan_hand_buttons(const PortLibrary& port, std::uint16_t address, std::uint8_t& latch,
                                 std::uint8_t& scanValue, Clock& clock, const StopRequested& stop)
{
    HandButtonScan scan;
    scan.outcome = claimed(port, clock, stop, [&]() -> SequenceOutcome {
        // Updates the caller's latch as well, so that it still matches the byte port_fault()
        // writes.
        const auto motorOff = [&] { return latch = static_cast<std::uint8_t>(latch & ~kMotorBit); };
        const RegisterRead next = port.readRegister(status_register(address));
        if (!next.value)
            return port_fault(port, address, motorOff(), next.problem);
        if (*next.value & kNextSlideButtonBit)
            scan.code = 1;
        for (int select = 0; select < 4; ++select) {
            // Keep lamp, motor and bit 7; clear bit 6; put the select value on bits 5 and 4.
            scanValue = static_cast<std::uint8_t>((latch & 0x8F) | (select << 4));
            // The next pass starts from this value, and the mask clears its old select bits: latch
            // 0x12 with select 2 gives 0x02 | 0x20 = 0x22.
            latch = scanValue;
            port.write(address, scanValue);
            const RegisterRead language = port.readRegister(status_register(address));
            if (!language.value)
                return port_fault(port, address, motorOff(), language.problem);
            // Select 0 to 3 gives code 2 to 5. A later hit overwrites an earlier one, which is how
            // the highest code wins.
            if (*language.value & kLanguageButtonBit)
                scan.code = 2 + select;
        }
        return {};
    });
    // A read may fail after a button was already found; that code is dropped here.
    if (scan.outcome.end != SequenceEnd::Done)
        scan.code = 0;
    return scan;
}

}  // namespace velmora::device
