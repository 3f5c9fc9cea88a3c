// The local calendar on POSIX systems: localtime_r, setenv and tzset.
#include "core/local_calendar.h"

#include <cstdlib>

namespace velmora {

std::optional<std::tm> local_calendar_of(std::int64_t unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return std::nullopt;
    return local;
}

void use_time_zone(const char* tz)
{
    if (tz)
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace velmora
