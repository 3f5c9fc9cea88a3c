// Closed days from an iCalendar file: which days its events close, its
// errors, and the calendar in the [schedule] section (the opening hours it
// closes, a dated line before it, the line kept when the section is saved).

#include "core/tests/portable_test_support.h"
#include "schedule/holiday_calendar.h"
#include "schedule/schedule_text.h"
#include "schedule/tests/schedule_fixture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace velmora::schedule {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A calendar of the given events, with the CR LF line ends of the format.
std::string calendar(const std::vector<std::string>& events)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Museum//Closed days//EN\r\n";
    int uid = 0;
    for (const std::string& event : events)
        text += "BEGIN:VEVENT\r\nUID:day-" + std::to_string(++uid) + "@museum\r\nDTSTAMP:20260101T000000Z\r\n" + event +
                "END:VEVENT\r\n";
    return text + "END:VCALENDAR\r\n";
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct CalendarCase {
    const char* what;
    std::string event;
    std::vector<Date> closed;
};

class HolidayCalendar : public testing::AmsterdamTime {
protected:
    void SetUp() override
    {
        AmsterdamTime::SetUp();
        if (!holiday_calendars_supported())
            GTEST_SKIP() << "this build reads no iCalendar files";
    }
};

TEST_F(HolidayCalendar, EachEventClosesTheDaysItTouches)
{
    const CalendarCase cases[] = {
        {"an all-day event",
         "SUMMARY:Christmas\r\nDTSTART;VALUE=DATE:20261225\r\nDTEND;VALUE=DATE:20261226\r\n",
         {{2026, 12, 25}}},
        {"an all-day event without an end", "DTSTART;VALUE=DATE:20261225\r\n", {{2026, 12, 25}}},
        {"days on end (the end is the day after)",
         "DTSTART;VALUE=DATE:20261230\r\nDTEND;VALUE=DATE:20270102\r\n",
         {{2026, 12, 30}, {2026, 12, 31}, {2027, 1, 1}}},
        {"a duration instead of an end",
         "DTSTART;VALUE=DATE:20270301\r\nDURATION:P2D\r\n",
         {{2027, 3, 1}, {2027, 3, 2}}},
        {"a timed event ending at midnight", "DTSTART:20270101T100000\r\nDTEND:20270102T000000\r\n", {{2027, 1, 1}}},
        {"a timed event past midnight",
         "DTSTART:20270101T220000\r\nDTEND:20270102T020000\r\n",
         {{2027, 1, 1}, {2027, 1, 2}}},
        {"a UTC time late in the evening is the next day in Amsterdam",
         "DTSTART:20270101T233000Z\r\nDTEND:20270102T003000Z\r\n",
         {{2027, 1, 2}}},
        {"a yearly repetition with an exception",
         "DTSTART;VALUE=DATE:20261225\r\nDTEND;VALUE=DATE:20261226\r\nRRULE:FREQ=YEARLY;COUNT=3\r\n"
         "EXDATE;VALUE=DATE:20271225\r\n",
         {{2026, 12, 25}, {2028, 12, 25}}},
        {"a cancelled event", "STATUS:CANCELLED\r\nDTSTART;VALUE=DATE:20261225\r\n", {}},
    };
    for (const CalendarCase& c : cases) {
        SCOPED_TRACE(c.what);
        const HolidayReading reading = read_holiday_calendar_text(calendar({c.event}), 2040);
        EXPECT_EQ(reading.error, "");
        EXPECT_THAT(reading.days, ElementsAreArray(c.closed));
    }
}

TEST_F(HolidayCalendar, ARepetitionGoesOnUpToTheLastYearAskedFor)
{
    // Christmas since 1990, every year: up to the last year asked for.
    const HolidayReading yearly =
        read_holiday_calendar_text(calendar({"DTSTART;VALUE=DATE:19901225\r\nRRULE:FREQ=YEARLY\r\n"}), 2051);
    EXPECT_EQ(yearly.error, "");
    ASSERT_EQ(yearly.days.size(), 62u);
    EXPECT_EQ(*yearly.days.rbegin(), (Date{2051, 12, 25}));
    // Every Monday: the same, weeks rather than years.
    const HolidayReading weekly =
        read_holiday_calendar_text(calendar({"DTSTART;VALUE=DATE:20260105\r\nRRULE:FREQ=WEEKLY\r\n"}), 2027);
    EXPECT_EQ(weekly.error, "");
    EXPECT_EQ(weekly.days.size(), 104u);
    EXPECT_EQ(*weekly.days.rbegin(), (Date{2027, 12, 27}));
}

TEST_F(HolidayCalendar, WhatIsNoCalendarOfClosedDaysIsRefusedWithItsReason)
{
    EXPECT_THAT(read_holiday_calendar_text("monday = closed\n", 2040).error, HasSubstr("not an iCalendar file"));
    EXPECT_THAT(read_holiday_calendar_text("", 2040).error, HasSubstr("not an iCalendar file"));
    EXPECT_THAT(read_holiday_calendar_text(calendar({"SUMMARY:Easter\r\n"}), 2040).error,
                HasSubstr("event 1 (\"Easter\") has no start date"));
    EXPECT_THAT(
        read_holiday_calendar_text(calendar({"DTSTART;VALUE=DATE:20000101\r\nDTEND;VALUE=DATE:20990101\r\n"}), 2040)
            .error,
        HasSubstr("more than 20000 closed days"));
    EXPECT_THAT(read_holiday_calendar(fs::path("no-such-folder") / "closed.ics", 2040).error,
                HasSubstr("cannot be read"));
}

class HolidaysInTheSchedule : public testing::AmsterdamTime {
protected:
    void SetUp() override
    {
        AmsterdamTime::SetUp();
        folder_ = velmora::testing::make_temp_folder("velmora-holidays");
        if (!holiday_calendars_supported())
            GTEST_SKIP() << "this build reads no iCalendar files";
    }
    void TearDown() override { fs::remove_all(folder_); }

    ScheduleReading read(const std::string& section) const
    {
        const config::ExhibitFile file = config::read_exhibit_text("[schedule]\n" + section, config::kExhibitFileName);
        return read_schedule(file.section(kScheduleSection), file.name, folder_);
    }

    fs::path folder_;
};

TEST_F(HolidaysInTheSchedule, ACalendarClosesItsDaysAndADatedLineHoldsBeforeIt)
{
    // Summer closure: 1 to 21 July, and 25 December, but New Year's Day
    // opens by its own line.
    write_file(folder_ / "closed.ics",
               calendar({"DTSTART;VALUE=DATE:20270701\r\nDTEND;VALUE=DATE:20270722\r\n",
                         "DTSTART;VALUE=DATE:20261225\r\n", "DTSTART;VALUE=DATE:20270101\r\n"}));
    const ScheduleReading reading =
        read("monday = 10:00-17:00\ntuesday = 10:00-17:00\nwednesday = 10:00-17:00\nthursday = 10:00-17:00\n"
             "friday = 10:00-17:00\nsaturday = 10:00-17:00\nsunday = 10:00-17:00\n2027-01-01 = 12:00-16:00\n"
             "holidays = closed.ics\n");
    ASSERT_THAT(reading.errors, IsEmpty());
    ASSERT_TRUE(reading.hours);
    const OpeningHours& hours = *reading.hours;
    EXPECT_EQ(hours.holidaysFile, "closed.ics");
    EXPECT_FALSE(hours.isOpen(utc("2026-12-25 11:00")));
    EXPECT_TRUE(hours.isOpen(utc("2026-12-24 11:00")));
    EXPECT_FALSE(hours.isOpen(utc("2027-01-01 10:00")));
    EXPECT_TRUE(hours.isOpen(utc("2027-01-01 12:00")));
    // Three weeks closed: after the closing of 30 June the next change is
    // the opening after them (utc() is Amsterdam's summer time less 2 h).
    const auto next = hours.nextChange(utc("2027-06-30 13:00"));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->opens);
    const auto reopening = hours.nextChange(next->unixSeconds);
    ASSERT_TRUE(reopening);
    EXPECT_TRUE(reopening->opens);
    EXPECT_EQ(testing::local_text(reopening->unixSeconds), "2027-07-22 10:00:00");
}

TEST_F(HolidaysInTheSchedule, ACalendarThatCannotBeReadLeavesTheScheduleOffAndNamesItsLine)
{
    write_file(folder_ / "notes.ics", "a list of days\n");
    for (const char* line : {"holidays = missing.ics", "holidays = notes.ics", "holidays ="}) {
        SCOPED_TRACE(line);
        const ScheduleReading reading = read(std::string("tuesday = 10:00-17:00\n") + line + "\n");
        EXPECT_FALSE(reading.hours);
        ASSERT_EQ(reading.errors.size(), 1u);
        EXPECT_THAT(reading.errors[0], HasSubstr("velmora-exhibit.ini, line 3: [schedule] holidays: "));
        EXPECT_THAT(reading.errors[0], HasSubstr("the opening-hours schedule is off"));
    }
}

TEST_F(HolidaysInTheSchedule, TheCalendarsLineIsWrittenBackAndKeptWhenItsFileIsGone)
{
    write_file(folder_ / "closed.ics", calendar({"DTSTART;VALUE=DATE:20261225\r\n"}));
    write_file(folder_ / config::kExhibitFileName,
               "[schedule]\ntuesday = 10:00-17:00\nholidays = closed.ics\n2026-12-31 = 10:00-15:00\n");
    EditableSchedule editable = read_editable_schedule(folder_);
    ASSERT_TRUE(editable.hours);
    EXPECT_THAT(editable.errors, IsEmpty());
    EXPECT_THAT(schedule_lines(*editable.hours),
                ElementsAre("monday = closed", "tuesday = 10:00-17:00", "wednesday = closed", "thursday = closed",
                            "friday = closed", "saturday = closed", "sunday = closed", "2026-12-31 = 10:00-15:00",
                            "holidays = closed.ics", "close_grace = 10"));

    fs::remove(folder_ / "closed.ics");
    editable = read_editable_schedule(folder_);
    EXPECT_THAT(editable.errors, ElementsAre(HasSubstr("holidays: \"closed.ics\" cannot be read")));
    ASSERT_TRUE(editable.hours);
    EXPECT_EQ(editable.hours->holidaysFile, "closed.ics");
    EXPECT_EQ(save_opening_hours(folder_, *editable.hours), "");
    EXPECT_EQ(read_editable_schedule(folder_).hours->holidaysFile, "closed.ics");
}

TEST(HolidaysWithoutAReader, AHolidaysLineSaysThatThisBuildCannotReadIt)
{
    if (holiday_calendars_supported())
        GTEST_SKIP() << "this build reads iCalendar files";
    EXPECT_THAT(read_holiday_calendar_text(calendar({"DTSTART;VALUE=DATE:20261225\r\n"}), 2040).error,
                HasSubstr("no iCalendar reader"));
}

}  // namespace
}  // namespace velmora::schedule
