/*
 * Gives callers one way to read, write and claim, whichever entries the back-end filled in. A
 * checked read is preferred to the plain one.
 */
#include "device/port_library.h"

#include <cstdlib>

namespace velmora::device {

std::uint8_t PortLibrary::read(std::uint16_t address) const
{
    // A failed read becomes 0 here, which in the status register looks like the zero position;
    // readRegister() keeps the two apart.
    if (readChecked)
        return readChecked(address).value.value_or(0);
    if (!readPort)
        return 0;
    return static_cast<std::uint8_t>(readPort(address) & 0xFF);
}

RegisterRead PortLibrary::readRegister(std::uint16_t address) const
{
    if (readChecked)
        return readChecked(address);
    if (!readPort)
        return {0, {}};  // an unbound port reads 0, as read() does
    return {static_cast<std::uint8_t>(readPort(address) & 0xFF), {}};
}

PortClaim PortLibrary::claimForSequence(Clock& clock, const StopRequested& stop) const
{
    // The default claim counts as held() although its hold is null.
    if (!claim)
        return {};
    return claim(clock, stop);
}

void PortLibrary::write(std::uint16_t address, std::uint8_t value) const
{
    if (writePort)
        writePort(address, value);
}

const char* port_choice_from_environment()
{
    return std::getenv("VELMORA_PORT");
}

}  // namespace velmora::device
