#include "schedule/tests/schedule_fixture.h"

#include "config/exhibit_file.h"
#include "schedule/local_clock.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace velmora::schedule::testing {

namespace {

const char* amsterdam_zone()
{
#ifdef _WIN32
    // The C library of Windows reads a TZ rule's names and offsets but not
    // its dates of change; without TZ it follows the system's own zone,
    // which the Windows tests' runner sets to Amsterdam's.
    return nullptr;
#else
    std::error_code error;
    if (std::filesystem::exists("/usr/share/zoneinfo/Europe/Amsterdam", error))
        return "Europe/Amsterdam";
    return "CET-1CEST,M3.5.0,M10.5.0/3";
#endif
}

}  // namespace

AmsterdamTime::AmsterdamTime()
{
    if (const char* tz = std::getenv("TZ"))
        savedTz_ = tz;
    use_time_zone(amsterdam_zone());
}

AmsterdamTime::~AmsterdamTime()
{
    use_time_zone(savedTz_ ? savedTz_->c_str() : nullptr);
}

void AmsterdamTime::SetUp()
{
#ifdef _WIN32
    // Where the system's own zone is not Amsterdam's (a Windows whose
    // runner did not set it) these tests have nothing to check. Elsewhere
    // the zone must work.
    const auto shows = [](const char* utcTime, int hour, int minute) {
        const auto local = local_date_time(utc(utcTime));
        return local && local->hour == hour && local->minute == minute;
    };
    if (!shows("2026-03-29 00:30", 1, 30) || !shows("2026-03-29 01:00", 3, 0) || !shows("2026-10-25 00:30", 2, 30) ||
        !shows("2026-10-25 01:30", 2, 30))
        GTEST_SKIP() << "this system's C library does not follow Amsterdam's clock changes";
#endif
}

ScheduleReading AmsterdamTime::readText(const std::string& text)
{
    const config::ExhibitFile file = config::read_exhibit_text(text, config::kExhibitFileName);
    EXPECT_EQ(file.error, "");
    return read_schedule(file.section(kScheduleSection), file.name, {});
}

OpeningHours AmsterdamTime::hoursOf(const std::string& text)
{
    ScheduleReading reading = readText(text);
    EXPECT_TRUE(reading.hours.has_value()) << (reading.errors.empty() ? "no days" : reading.errors.front());
    return reading.hours.value_or(OpeningHours{});
}

std::int64_t AmsterdamTime::utc(const std::string& dateTime)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int read = std::sscanf(dateTime.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    EXPECT_GE(read, 5) << dateTime;
    return day_number({year, month, day}) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string local_text(std::int64_t unixSeconds)
{
    const auto local = local_date_time(unixSeconds);
    if (!local)
        return "?";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local->year, local->month, local->day,
                  local->hour, local->minute, local->second);
    return text;
}

void RecordingTarget::note(const std::string& what)
{
    const std::int64_t ms = wallMs_();
    ASSERT_GE(ms, 0);
    calls.push_back(what + " " + local_text(ms / 1000));
}

}  // namespace velmora::schedule::testing

namespace velmora::schedule::testing {

SchedulerTest::SchedulerTest() = default;

void SchedulerTest::startAt(const std::string& rules, std::int64_t unixSeconds)
{
    wallOffsetMs_ = unixSeconds * 1000 - clock.nowMs();
    scheduler = std::make_unique<Scheduler>(loop, clock, hoursOf(rules), target, [this] { return wallMs(); });
    scheduler->start();
}

void SchedulerTest::runUntil(std::int64_t unixSeconds)
{
    const std::int64_t spanMs = unixSeconds * 1000 - wallMs();
    ASSERT_GE(spanMs, 0);
    loop.runFor(Millis(spanMs));
}

void SchedulerTest::runForSeconds(std::int64_t seconds)
{
    loop.runFor(Millis(seconds * 1000));
}

}  // namespace velmora::schedule::testing
