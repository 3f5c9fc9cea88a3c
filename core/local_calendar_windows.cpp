// The local calendar on Windows: localtime_s, _putenv_s and _tzset.
#include "core/local_calendar.h"

#include <cstdlib>

namespace velmora {

std::optional<std::tm> local_calendar_of(std::int64_t unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_s(&local, &seconds) != 0)
        return std::nullopt;
    return local;
}

void use_time_zone(const char* tz)
{
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
}

}  // namespace velmora
