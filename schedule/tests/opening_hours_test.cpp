// The [schedule] rules: reading them, their errors, and open or closed by
// the local wall clock of Amsterdam, summer time included.

#include "schedule/tests/schedule_fixture.h"

#include "config/exhibit_file.h"
#include "schedule/local_clock.h"
#include "schedule/opening_hours.h"

#include <gmock/gmock.h>

#include <cctype>
#include <fstream>

namespace velmora::schedule::testing {
namespace {

using ::testing::ElementsAre;

// A week in winter (UTC+1): Monday closed, Thursday split, Christmas closed,
// Boxing Day short, Sunday not named.
constexpr const char* kWeek = R"([pjlink]
enabled = no

[schedule]
monday = closed
tuesday = 10:00-17:00
wednesday = 10:00-17:00
thursday = 10:00-13:00, 14:00-21:00
friday = 10:00-17:00
saturday = 11:00-18:00
2026-12-25 = closed
2026-12-26 = 12:00-16:00
)";

using OpeningHoursTest = AmsterdamTime;

TEST(Calendar, CountsDaysWeekdaysAndLeapYears)
{
    EXPECT_EQ(day_number({1970, 1, 1}), 0);
    EXPECT_EQ(day_number({2026, 6, 15}), 20619);
    EXPECT_EQ(day_number({1969, 12, 31}), -1);
    for (const std::int64_t day : {-1000LL, -1LL, 0LL, 20619LL, 20877LL, 60000LL})
        EXPECT_EQ(day_number(date_of_day(day)), day);
    EXPECT_EQ(date_of_day(20619), (Date{2026, 6, 15}));
    EXPECT_EQ(weekday_of_day(day_number({2026, 12, 21})), 0);  // a Monday
    EXPECT_EQ(weekday_of_day(day_number({2026, 12, 27})), 6);  // a Sunday
    EXPECT_EQ(weekday_of_day(day_number({1969, 12, 29})), 0);
    EXPECT_TRUE(date_exists({2028, 2, 29}));
    EXPECT_TRUE(date_exists({2000, 2, 29}));
    EXPECT_FALSE(date_exists({2026, 2, 29}));
    EXPECT_FALSE(date_exists({1900, 2, 29}));
    EXPECT_FALSE(date_exists({2026, 4, 31}));
    EXPECT_FALSE(date_exists({2026, 13, 1}));
    EXPECT_FALSE(date_exists({2026, 1, 0}));
}

TEST_F(OpeningHoursTest, ReadsWeekdaysDatesAndGrace)
{
    const ScheduleReading reading = readText(kWeek);
    ASSERT_TRUE(reading.hours) << reading.errors.front();
    EXPECT_TRUE(reading.errors.empty());
    const OpeningHours& hours = *reading.hours;
    EXPECT_THAT(hours.weekdays[0], ElementsAre());
    EXPECT_THAT(hours.weekdays[3], ElementsAre(Interval{600, 780}, Interval{840, 1260}));
    EXPECT_THAT(hours.weekdays[6], ElementsAre());  // not named: closed
    EXPECT_THAT(hours.hoursOn({2026, 12, 25}), ElementsAre());
    EXPECT_THAT(hours.hoursOn({2026, 12, 26}), ElementsAre(Interval{720, 960}));
    EXPECT_THAT(hours.hoursOn({2027, 1, 1}), ElementsAre(Interval{600, 1020}));  // a Friday
    EXPECT_EQ(hours.closeGrace, std::chrono::minutes(kDefaultCloseGraceMinutes));
}

TEST_F(OpeningHoursTest, ReadsEachFormOfARule)
{
    struct Case {
        const char* rules;
        Date date;
        DayHours expected;
    };
    const Case cases[] = {
        // A later line for the same day or date wins.
        {"tuesday = 10:00-17:00\ntuesday = closed", {2026, 12, 22}, {}},
        {"2026-12-31 = closed\n2026-12-31 = 10:00-15:00", {2026, 12, 31}, {{600, 900}}},
        // A date beats its weekday wherever it stands.
        {"2026-12-22 = 12:00-13:00\ntuesday = 10:00-17:00", {2026, 12, 22}, {{720, 780}}},
        // Intervals in any order; touching ones are one opening.
        {"thursday = 14:00-21:00, 9:00-13:00", {2026, 12, 24}, {{540, 780}, {840, 1260}}},
        {"thursday = 10:00-13:00,13:00-17:00", {2026, 12, 24}, {{600, 1020}}},
        {"Thursday = 00:00 - 24:00", {2026, 12, 24}, {{0, 1440}}},
        {"thursday = CLOSED\nfriday = 10:00-11:00", {2026, 12, 24}, {}},
    };
    for (const Case& c : cases) {
        const OpeningHours hours = hoursOf(std::string("[schedule]\n") + c.rules + "\n");
        EXPECT_EQ(hours.hoursOn(c.date), c.expected) << c.rules;
    }
}

TEST_F(OpeningHoursTest, CloseGraceIsMinutesUpToTwoHours)
{
    EXPECT_EQ(hoursOf("[schedule]\nmonday = closed\nclose_grace = 0\n").closeGrace, std::chrono::minutes(0));
    EXPECT_EQ(hoursOf("[schedule]\nmonday = closed\nclose_grace = 25\n").closeGrace, std::chrono::minutes(25));
    EXPECT_EQ(hoursOf("[schedule]\nmonday = closed\nclose_grace = 120\n").closeGrace, std::chrono::minutes(120));
}

TEST_F(OpeningHoursTest, NoDayNamedLeavesTheScheduleOffWithoutError)
{
    for (const char* text : {"", "[pjlink]\nenabled = no\n", "[schedule]\n", "[schedule]\nclose_grace = 5\n"}) {
        const ScheduleReading reading = readText(text);
        EXPECT_FALSE(reading.hours) << text;
        EXPECT_TRUE(reading.errors.empty()) << text;
    }
}

TEST_F(OpeningHoursTest, ABadLineNamesFileAndLineAndLeavesTheScheduleOff)
{
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"wednesday = 17:00-10:00", "wednesday: \"17:00-10:00\" ends before it starts"},
        {"wednesday = 10:00-10:00", "wednesday: \"10:00-10:00\" ends before it starts"},
        {"thursday = 10:00-14:00, 13:00-21:00", "thursday: 10:00-14:00 and 13:00-21:00 overlap"},
        {"thursday = 9:00-21:00, 12:00-13:00", "thursday: 09:00-21:00 and 12:00-13:00 overlap"},
        {"friday = 24:00-24:00", "friday: \"24:00-24:00\": 24:00 may only end an interval"},
        {"friday = 10:00-24:30", "friday: \"24:30\" is not a time of the day (00:00 to 24:00)"},
        {"friday = 10:00-25:00", "friday: \"25:00\" is not a time of the day (00:00 to 24:00)"},
        {"friday = 10:60-17:00", "friday: \"10:60\" is not a time of the day (00:00 to 24:00)"},
        {"friday = 10-17", "friday: \"10\" is not a time (HH:MM)"},
        {"friday = open", "friday: \"open\" is not an interval (HH:MM-HH:MM) nor \"closed\""},
        {"friday = 10:00-17:00,", "friday: \"\" is not an interval (HH:MM-HH:MM) nor \"closed\""},
        {"friday =", "friday: no hours: give \"closed\" or intervals such as 10:00-17:00"},
        {"funday = closed", "funday: unknown key (a weekday, a date such as 2026-12-25, holidays or close_grace)"},
        {"2026-02-29 = closed", "2026-02-29: no such date"},
        {"2026-13-01 = closed", "2026-13-01: no such date"},
        {"2026-1-1 = closed", "2026-1-1: unknown key (a weekday, a date such as 2026-12-25, holidays or close_grace)"},
        {"close_grace = soon", "close_grace: \"soon\" is not a number of minutes from 0 to 120"},
        {"close_grace = 121", "close_grace: \"121\" is not a number of minutes from 0 to 120"},
        {"close_grace = -1", "close_grace: \"-1\" is not a number of minutes from 0 to 120"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("[pjlink]\nenabled = no\n[schedule]\ntuesday = 10:00-17:00\n") + c.line +
                                 "\nsaturday = 11:00-18:00\n";
        const config::ExhibitFile file = config::read_exhibit_text(text, config::kExhibitFileName);
        const ScheduleReading reading = read_schedule(file.section(kScheduleSection), file.name, {});
        EXPECT_FALSE(reading.hours) << c.line;
        EXPECT_THAT(reading.errors, ElementsAre(std::string("velmora-exhibit.ini, line 5: [schedule] ") + c.message +
                                                "; the opening-hours schedule is off"));
        // The rest of the file is still there for its own features.
        EXPECT_EQ(file.error, "");
        EXPECT_EQ(file.section("pjlink").size(), 1U);
    }
}

TEST_F(OpeningHoursTest, EveryBadLineHasItsMessage)
{
    const ScheduleReading reading = readText("[schedule]\nmonday = 9-5\ntuesday = 10:00-17:00\nsundy = closed\n");
    EXPECT_FALSE(reading.hours);
    ASSERT_EQ(reading.errors.size(), 2U);
    EXPECT_THAT(reading.errors[0], ::testing::StartsWith("velmora-exhibit.ini, line 2: [schedule] monday: "));
    EXPECT_THAT(reading.errors[1], ::testing::StartsWith("velmora-exhibit.ini, line 4: [schedule] sundy: "));
}

TEST_F(OpeningHoursTest, OpenOrClosedThroughAWeekInWinter)
{
    const OpeningHours hours = hoursOf(kWeek);
    struct Case {
        const char* utcTime;  // local time minus one hour
        bool open;
    };
    const Case cases[] = {
        {"2026-12-21 11:00", false},  // Monday: closed
        {"2026-12-22 08:59", false},  // Tuesday 09:59
        {"2026-12-22 09:00", true},   // 10:00
        {"2026-12-22 15:59", true},   // 16:59
        {"2026-12-22 16:00", false},  // 17:00
        {"2026-12-24 11:59", true},   // Thursday 12:59
        {"2026-12-24 12:00", false},  // 13:00, the lunch break
        {"2026-12-24 12:59", false},  // 13:59
        {"2026-12-24 13:00", true},   // 14:00
        {"2026-12-24 19:59", true},   // 20:59
        {"2026-12-24 20:00", false},  // 21:00
        {"2026-12-25 11:00", false},  // Christmas, a Friday: closed by date
        {"2026-12-26 10:30", false},  // Saturday 11:30: the date's hours start at 12:00
        {"2026-12-26 11:00", true},   // 12:00
        {"2026-12-26 15:00", false},  // 16:00
        {"2026-12-27 11:00", false},  // Sunday, not named
        {"2027-01-01 09:30", true},   // a Friday with no date line
    };
    for (const Case& c : cases)
        EXPECT_EQ(hours.isOpen(utc(c.utcTime)), c.open) << c.utcTime;
}

TEST_F(OpeningHoursTest, NextChangeSkipsClosedDays)
{
    const OpeningHours hours = hoursOf(kWeek);
    struct Case {
        const char* utcNow;
        const char* utcChange;
        bool opens;
    };
    const Case cases[] = {
        {"2026-12-21 11:00", "2026-12-22 09:00", true},   // Monday -> Tuesday 10:00
        {"2026-12-22 09:00", "2026-12-22 16:00", false},  // at the opening: the closing
        {"2026-12-24 12:00", "2026-12-24 13:00", true},   // the break -> 14:00
        {"2026-12-24 20:00", "2026-12-26 11:00", true},   // past Christmas -> Saturday 12:00
        {"2026-12-26 15:00", "2026-12-29 09:00", true},   // past Sunday and Monday -> Tuesday
    };
    for (const Case& c : cases) {
        const auto change = hours.nextChange(utc(c.utcNow));
        ASSERT_TRUE(change) << c.utcNow;
        EXPECT_EQ(change->unixSeconds, utc(c.utcChange)) << c.utcNow;
        EXPECT_EQ(change->opens, c.opens) << c.utcNow;
    }
}

TEST_F(OpeningHoursTest, NextChangeReachesADateFarAhead)
{
    // Closed all year but for one date next summer.
    const OpeningHours hours = hoursOf("[schedule]\nmonday = closed\n2027-07-01 = 10:00-12:00\n");
    const auto change = hours.nextChange(utc("2026-12-21 11:00"));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->unixSeconds, utc("2027-07-01 08:00"));  // summer time, UTC+2
    EXPECT_FALSE(hours.nextChange(utc("2027-07-01 10:00")));  // nothing after it
}

TEST_F(OpeningHoursTest, AnOpeningOverMidnightIsOne)
{
    const OpeningHours hours = hoursOf("[schedule]\ntuesday = 20:00-24:00\nwednesday = 00:00-02:00, 10:00-11:00\n");
    EXPECT_TRUE(hours.isOpen(utc("2026-12-22 22:59")));  // Tuesday 23:59
    EXPECT_TRUE(hours.isOpen(utc("2026-12-22 23:00")));  // Wednesday 00:00
    const auto change = hours.nextChange(utc("2026-12-22 20:00"));
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->opens);
    EXPECT_EQ(change->unixSeconds, utc("2026-12-23 01:00"));  // Wednesday 02:00
}

TEST_F(OpeningHoursTest, OpenAllTheTimeHasNoChange)
{
    std::string rules = "[schedule]\n";
    for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"})
        rules += std::string(day) + " = 00:00-24:00\n";
    const OpeningHours hours = hoursOf(rules);
    EXPECT_TRUE(hours.isOpen(utc("2026-12-22 12:00")));
    EXPECT_FALSE(hours.nextChange(utc("2026-12-22 12:00")));
}

TEST_F(OpeningHoursTest, WallClockTimesOnTheDaysOfTheClockChanges)
{
    struct Case {
        Date date;
        int minute;
        const char* utcTime;
    };
    const Case cases[] = {
        {{2026, 12, 21}, 600, "2026-12-21 09:00"},
        {{2026, 6, 15}, 600, "2026-06-15 08:00"},
        {{2026, 3, 28}, 1440, "2026-03-28 23:00"},  // 24:00 is the next midnight
        // Spring: the clocks jump from 02:00 to 03:00.
        {{2026, 3, 29}, 119, "2026-03-29 00:59"},
        {{2026, 3, 29}, 120, "2026-03-29 01:00"},
        {{2026, 3, 29}, 150, "2026-03-29 01:00"},  // 02:30 does not exist: the jump
        {{2026, 3, 29}, 180, "2026-03-29 01:00"},
        {{2026, 3, 29}, 210, "2026-03-29 01:30"},
        // Autumn: 02:00 to 03:00 comes twice; the first one counts.
        {{2026, 10, 25}, 119, "2026-10-24 23:59"},
        {{2026, 10, 25}, 120, "2026-10-25 00:00"},
        {{2026, 10, 25}, 150, "2026-10-25 00:30"},
        {{2026, 10, 25}, 180, "2026-10-25 02:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(first_moment_showing(c.date, c.minute), utc(c.utcTime)) << c.utcTime;
}

TEST_F(OpeningHoursTest, DaysOfTwentyThreeAndTwentyFiveHoursOpenByTheWallClock)
{
    const OpeningHours hours = hoursOf("[schedule]\nsunday = 01:00-02:30, 10:00-17:00\n");
    struct Case {
        const char* utcNow;
        const char* utcChange;
        bool opens;
    };
    const Case cases[] = {
        // Spring: 01:00 CET, closed at the jump (02:30 is skipped), 10:00
        // and 17:00 CEST.
        {"2026-03-28 23:00", "2026-03-29 00:00", true},
        {"2026-03-29 00:00", "2026-03-29 01:00", false},
        {"2026-03-29 01:00", "2026-03-29 08:00", true},
        {"2026-03-29 08:00", "2026-03-29 15:00", false},
        // Autumn: 01:00 CEST, closed at the first 02:30; the second hour
        // from 02:00 stays closed; 10:00 and 17:00 CET.
        {"2026-10-24 22:00", "2026-10-24 23:00", true},
        {"2026-10-24 23:00", "2026-10-25 00:30", false},
        {"2026-10-25 00:30", "2026-10-25 09:00", true},
        {"2026-10-25 09:00", "2026-10-25 16:00", false},
    };
    for (const Case& c : cases) {
        const auto change = hours.nextChange(utc(c.utcNow));
        ASSERT_TRUE(change) << c.utcNow;
        EXPECT_EQ(change->unixSeconds, utc(c.utcChange)) << c.utcNow;
        EXPECT_EQ(change->opens, c.opens) << c.utcNow;
    }
    EXPECT_FALSE(hours.isOpen(utc("2026-10-25 01:30")));  // the second 02:30
}

TEST_F(OpeningHoursTest, AnIntervalInTheSkippedHourNeverOpens)
{
    const OpeningHours hours = hoursOf("[schedule]\nsunday = 02:10-02:50\n");
    EXPECT_FALSE(hours.isOpen(utc("2026-03-29 01:00")));
    const auto change = hours.nextChange(utc("2026-03-28 12:00"));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->unixSeconds, utc("2026-04-05 00:10"));  // a week later, 02:10 CEST
}

TEST_F(OpeningHoursTest, TheExampleFileReadsWithItsRulesSwitchedOn)
{
    std::ifstream in(VELMORA_EXHIBIT_EXAMPLE, std::ios::binary);
    ASSERT_TRUE(in) << VELMORA_EXHIBIT_EXAMPLE;
    // The example's [schedule] lines are commented out: ";tuesday = ..."
    // becomes a rule, the explanations stay comments, and so does the
    // holidays line (its calendar is the museum's own, not in the example).
    std::string text;
    std::string line;
    bool inSchedule = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[')
            inSchedule = line == "[schedule]";
        if (inSchedule && line.size() > 1 && line.front() == ';' && std::isalnum(static_cast<unsigned char>(line[1])) &&
            line.find(" = ") != std::string::npos && !line.starts_with(";holidays"))
            line.erase(0, 1);
        text += line + "\n";
    }
    const ScheduleReading reading = readText(text);
    ASSERT_TRUE(reading.hours);
    EXPECT_TRUE(reading.errors.empty());
    EXPECT_THAT(reading.hours->weekdays[3], ElementsAre(Interval{600, 780}, Interval{840, 1260}));
    EXPECT_THAT(reading.hours->hoursOn({2026, 12, 25}), ElementsAre());
    EXPECT_THAT(reading.hours->hoursOn({2026, 12, 31}), ElementsAre(Interval{600, 900}));
    EXPECT_EQ(reading.hours->closeGrace, std::chrono::minutes(10));
}

}  // namespace
}  // namespace velmora::schedule::testing
