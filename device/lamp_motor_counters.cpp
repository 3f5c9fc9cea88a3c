/*
 * Works out lamp time and motor steps from successive data register values. count_lamp_and_motor()
 * wraps the port's write entry, so a data register write reaches the back-end first and then
 * written(), which compares its bits with the last ones seen. The totals and the remembered bits
 * share one mutex, so they can be read while another thread writes.
 */
#include "device/lamp_motor_counters.h"

namespace velmora::device {

void LampMotorCounters::written(std::uint8_t value, Micros at)
{
    const bool lamp = (value & kLampBit) != 0;
    const bool motor = (value & kMotorBit) != 0;
    std::lock_guard lock(mutex_);
    if (lamp != lampOn_) {
        if (lamp)
            lampOnSince_ = at;
        else if (at > lampOnSince_)
            lampBurnt_ += at - lampOnSince_;
        lampOn_ = lamp;
        ++lampSwitches_;
    }
    if (motor && !motorOn_)
        ++motorSteps_;
    motorOn_ = motor;
}

std::int64_t LampMotorCounters::lampMs(Micros now) const
{
    std::lock_guard lock(mutex_);
    Micros total = lampBurnt_;
    if (lampOn_ && now > lampOnSince_)
        total += now - lampOnSince_;
    // Rounded down once, after summing: two burns of 600 µs give 1 ms, not 0.
    return std::chrono::duration_cast<Millis>(total).count();
}

std::int64_t LampMotorCounters::motorSteps() const
{
    std::lock_guard lock(mutex_);
    return motorSteps_;
}

bool LampMotorCounters::lampOn() const
{
    std::lock_guard lock(mutex_);
    return lampOn_;
}

std::int64_t LampMotorCounters::lampSwitches() const
{
    std::lock_guard lock(mutex_);
    return lampSwitches_;
}

PortLibrary count_lamp_and_motor(PortLibrary port, std::shared_ptr<LampMotorCounters> counters, Clock& clock)
{
    if (!port.writePort)
        return port;
    // The clock is held by reference and must outlive every copy of the returned port.
    port.writePort = [write = std::move(port.writePort), counters = std::move(counters), &clock](std::uint16_t address,
                                                                                                 std::uint16_t value) {
        // Goes first, so a write that throws is not counted.
        write(address, value);
        if (address == kDataRegister)
            counters->written(static_cast<std::uint8_t>(value), clock.now());
    };
    return port;
}

}  // namespace velmora::device
