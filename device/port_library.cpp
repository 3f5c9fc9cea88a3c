#include "device/port_library.h"

#include <cstdlib>

namespace velmora::device {

std::uint8_t PortLibrary::read(std::uint16_t address) const
{
    if (!readPort)
        return 0;
    return static_cast<std::uint8_t>(readPort(address) & 0xFF);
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
