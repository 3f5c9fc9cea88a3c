#include "device/viewer_sequences.h"

namespace velmora::device {

namespace {
std::uint16_t status_register(std::uint16_t address) { return static_cast<std::uint16_t>(address + 1); }
}  // namespace

void switch_lamp_on(const PortLibrary& port, std::uint16_t address)
{
    port.write(address, kLampBit);
}

void switch_all_off(const PortLibrary& port, std::uint16_t address)
{
    port.write(address, 0);
}

void advance_one_slide(const PortLibrary& port, std::uint16_t address, Clock& clock)
{
    port.write(address, kLampBit | kMotorBit);
    clock.sleepMs(kMotorPulseMs);
    port.write(address, kLampBit);
}

ZeroSearch run_drum_to_zero(const PortLibrary& port, std::uint16_t address, Clock& clock, Micros limit)
{
    if (is_at_zero(port.read(status_register(address))))
        return ZeroSearch::AlreadyThere;
    port.write(address, kMotorBit);
    const Micros giveUpAt = clock.now() + limit;
    bool reached = false;
    while (!(reached = is_at_zero(port.read(status_register(address)))) && clock.now() < giveUpAt) {
        // No pause: the sensor is read again at once, as fast as the port answers.
    }
    port.write(address, 0);
    return reached ? ZeroSearch::Reached : ZeroSearch::TimedOut;
}

int scan_hand_buttons(const PortLibrary& port, std::uint16_t address, std::uint8_t& latch,
                      std::uint8_t& scanValue)
{
    int code = 0;
    if (port.read(status_register(address)) & kNextSlideButtonBit)
        code = 1;
    for (int select = 0; select < 4; ++select) {
        // Keep lamp, motor and bit 7; clear bit 6; put the select value on bits 5 and 4.
        scanValue = static_cast<std::uint8_t>((latch & 0x8F) | (select << 4));
        latch = scanValue;
        port.write(address, scanValue);
        if (port.read(status_register(address)) & kLanguageButtonBit)
            code = 2 + select;
    }
    return code;
}

}  // namespace velmora::device
