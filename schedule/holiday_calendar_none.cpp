// A build without libical: a calendar of closed days cannot be read.
#include "schedule/holiday_calendar.h"

namespace velmora::schedule {

namespace {

HolidayReading unsupported()
{
    return {{}, "cannot be read: this build has no iCalendar reader (give the closed days as dated lines)"};
}

}  // namespace

bool holiday_calendars_supported()
{
    return false;
}

HolidayReading read_holiday_calendar_text(const std::string&, int)
{
    return unsupported();
}

HolidayReading read_holiday_calendar(const std::filesystem::path&, int)
{
    return unsupported();
}

}  // namespace velmora::schedule
