#include "core/local_calendar.h"

namespace velmora {

std::optional<std::int64_t> unix_seconds_of_local(std::tm local)
{
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace velmora
