// The opening hours against a day of the report: the spans in which they
// have the exhibit open, in Amsterdam's time zone, on ordinary days and on
// the days the clocks change.

#include "stats/tool/opening_hours.h"

#include <gtest/gtest.h>

#include <fstream>

#include "device/tests/temp_folder.h"
#include "schedule/tests/schedule_fixture.h"
#include "stats/local_time.h"

namespace velmora::stats::tool {
namespace {

constexpr std::int64_t hour_ms = 3'600'000;

class OpeningHoursReport : public schedule::testing::AmsterdamTime {
protected:
    // The day's spans as "2026-12-16 10:00:00 - 2026-12-16 13:00:00", local.
    static std::vector<std::string> spansOfDay(const schedule::OpeningHours& hours, int year, unsigned month,
                                               unsigned day)
    {
        const std::int64_t from = *local_day_start_ms(year, month, day);
        const std::int64_t to = from + 36 * hour_ms;  // cut below at the next day's start
        const std::int64_t next = *local_day_start_ms(year, month, day + 1);
        EXPECT_LT(next, to);
        std::vector<std::string> texts;
        for (const TimeSpan& span : open_spans(hours, from, next))
            texts.push_back(schedule::testing::local_text(span.from_ms / 1000) + " - " +
                            schedule::testing::local_text(span.to_ms / 1000));
        return texts;
    }
    static std::int64_t openMsOfDay(const schedule::OpeningHours& hours, int year, unsigned month, unsigned day)
    {
        const std::int64_t from = *local_day_start_ms(year, month, day);
        const std::int64_t next = *local_day_start_ms(year, month, day + 1);
        std::int64_t total = 0;
        for (const TimeSpan& span : open_spans(hours, from, next))
            total += span.to_ms - span.from_ms;
        return total;
    }
};

TEST_F(OpeningHoursReport, TheSpansOfADayAsTheScheduleHasThem)
{
    struct Case {
        const char* what;
        const char* rules;
        int year;
        unsigned month, day;
        double openHours;
        std::vector<std::string> spans;
    };
    const Case cases[] = {
        {"an ordinary day",
         "[schedule]\ntuesday = 10:00-17:00\n",
         2026,
         12,
         15,
         7,
         {"2026-12-15 10:00:00 - 2026-12-15 17:00:00"}},
        {"a closed day", "[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n", 2026, 12, 14, 0, {}},
        {"a weekday not named", "[schedule]\ntuesday = 10:00-17:00\n", 2026, 12, 16, 0, {}},
        {"a split day",
         "[schedule]\nwednesday = 10:00-13:00, 14:00-21:00\n",
         2026,
         12,
         16,
         10,
         {"2026-12-16 10:00:00 - 2026-12-16 13:00:00", "2026-12-16 14:00:00 - 2026-12-16 21:00:00"}},
        {"a date closed on an open weekday",
         "[schedule]\nwednesday = 10:00-17:00\n2026-12-16 = closed\n",
         2026,
         12,
         16,
         0,
         {}},
        {"a date's own hours",
         "[schedule]\nwednesday = 10:00-17:00\n2026-12-16 = 12:00-15:30\n",
         2026,
         12,
         16,
         3.5,
         {"2026-12-16 12:00:00 - 2026-12-16 15:30:00"}},
        {"open into the night, cut at midnight",
         "[schedule]\nsaturday = 20:00-24:00\nsunday = 00:00-02:00\n",
         2026,
         12,
         19,
         4,
         {"2026-12-19 20:00:00 - 2026-12-20 00:00:00"}},
        {"open from the night before",
         "[schedule]\nsaturday = 20:00-24:00\nsunday = 00:00-02:00\n",
         2026,
         12,
         20,
         2,
         {"2026-12-20 00:00:00 - 2026-12-20 02:00:00"}},
        // The clocks go forward at 02:00: the day has 23 hours.
        {"all of the day of 23 hours",
         "[schedule]\nsunday = 00:00-24:00\n",
         2026,
         3,
         29,
         23,
         {"2026-03-29 00:00:00 - 2026-03-30 00:00:00"}},
        {"across the hour skipped",
         "[schedule]\nsunday = 01:00-04:00\n",
         2026,
         3,
         29,
         2,
         {"2026-03-29 01:00:00 - 2026-03-29 04:00:00"}},
        // The clocks go back at 03:00: the day has 25 hours.
        {"all of the day of 25 hours",
         "[schedule]\nsunday = 00:00-24:00\n",
         2026,
         10,
         25,
         25,
         {"2026-10-25 00:00:00 - 2026-10-26 00:00:00"}},
        {"across the hour shown twice",
         "[schedule]\nsunday = 01:00-04:00\n",
         2026,
         10,
         25,
         4,
         {"2026-10-25 01:00:00 - 2026-10-25 04:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const schedule::OpeningHours hours = hoursOf(c.rules);
        EXPECT_EQ(spansOfDay(hours, c.year, c.month, c.day), c.spans);
        EXPECT_EQ(openMsOfDay(hours, c.year, c.month, c.day), static_cast<std::int64_t>(c.openHours * hour_ms));
    }
}

// Asked for part of a day, the spans are cut to it; open at the start, a
// span begins there.
TEST_F(OpeningHoursReport, SpansAreCutToTheTimesAskedFor)
{
    const schedule::OpeningHours hours = hoursOf("[schedule]\nwednesday = 10:00-13:00, 14:00-21:00\n");
    const std::int64_t from = utc("2026-12-16 11:30") * 1000;  // 12:30 local
    const std::int64_t to = utc("2026-12-16 14:00") * 1000;    // 15:00 local
    const std::vector<TimeSpan> expected = {{from, utc("2026-12-16 12:00") * 1000},
                                            {utc("2026-12-16 13:00") * 1000, to}};
    EXPECT_EQ(open_spans(hours, from, to), expected);
    EXPECT_TRUE(open_spans(hours, to, to).empty());
}

TEST_F(OpeningHoursReport, AFileIsReadAsTheConsoleReadsIt)
{
    device::testing::TempFolder folder;
    const std::filesystem::path file = folder.path() / "velmora-exhibit.ini";
    const auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
    const std::string name = file.string();
    struct Case {
        const char* what;
        std::optional<std::string> text;  // none: no file
        bool named;
        bool hours;
        std::string error;
    };
    const Case cases[] = {
        {"opening hours", "[pjlink]\nenabled = no\n[schedule]\nmonday = 10:00-17:00\n", false, true, ""},
        {"no [schedule] section", "[pjlink]\nenabled = no\n", false, false, ""},
        {"no default file", std::nullopt, false, false, ""},
        {"no file named", std::nullopt, true, false,
         "no file " + name + " (--opening-hours); the report goes on without the opening hours"},
        {"a bad line of the schedule", "[schedule]\nmonday = 10:00-17:00\ntuesday = 10:00-25:00\n", false, false,
         name + ", line 3: [schedule] tuesday: \"25:00\" is not a time of the day (00:00 to 24:00); the report goes "
                "on without the opening hours"},
        {"a line of the file that is no setting", "[schedule]\nmonday = 10:00-17:00\nnonsense\n", false, false,
         name + ", line 3: neither \"key = value\" nor a [section]; the report goes on without the opening hours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        if (c.text)
            write(*c.text);
        const OpeningHoursFile read = read_opening_hours(file, c.named);
        EXPECT_EQ(bool(read.open), c.hours);
        if (c.error.empty()) {
            EXPECT_TRUE(read.errors.empty()) << read.errors.front();
        } else {
            EXPECT_EQ(read.errors, std::vector<std::string>{c.error});
        }
    }
    write("[schedule]\nmonday = 10:00-17:00\n");
    const OpeningHoursFile read = read_opening_hours(file, true);
    ASSERT_TRUE(read.open);
    const std::int64_t monday = *local_day_start_ms(2026, 12, 14);
    EXPECT_EQ(read.open(monday, monday + 24 * hour_ms),
              (std::vector<TimeSpan>{{monday + 10 * hour_ms, monday + 17 * hour_ms}}));
}

}  // namespace
}  // namespace velmora::stats::tool
