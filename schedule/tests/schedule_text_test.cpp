// The opening hours written back: the section's lines, the round trip
// through the reader, and saving into a velmora-exhibit.ini that holds more
// than the schedule.

#include "config/exhibit_file.h"
#include "core/tests/portable_test_support.h"
#include "schedule/opening_hours.h"
#include "schedule/schedule_text.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velmora::schedule {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

OpeningHours read_lines(const std::vector<std::string>& lines)
{
    std::string text = "[schedule]\n";
    for (const std::string& line : lines)
        text += line + "\n";
    const ScheduleReading reading =
        read_schedule(config::read_exhibit_text(text, config::kExhibitFileName).section(kScheduleSection), "x", {});
    EXPECT_THAT(reading.errors, ElementsAre());
    return reading.hours.value_or(OpeningHours{});
}

void expect_same(const OpeningHours& a, const OpeningHours& b)
{
    EXPECT_EQ(a.weekdays, b.weekdays);
    EXPECT_EQ(a.exceptions, b.exceptions);
    EXPECT_EQ(a.closeGrace, b.closeGrace);
}

// Closed Monday, a split Thursday, Christmas closed, New Year's Eve short.
OpeningHours sample_week()
{
    OpeningHours hours;
    hours.weekdays[1] = {{600, 1020}};
    hours.weekdays[2] = {{600, 1020}};
    hours.weekdays[3] = {{600, 780}, {840, 1260}};
    hours.weekdays[4] = {{600, 1020}};
    hours.weekdays[5] = {{660, 1080}};
    hours.weekdays[6] = {{0, 1440}};
    hours.exceptions[{2026, 12, 31}] = {{600, 900}};
    hours.exceptions[{2026, 12, 25}] = {};
    hours.closeGrace = std::chrono::minutes(15);
    return hours;
}

TEST(ScheduleText, WritesEveryWeekdayThenTheDatesInOrderThenTheGrace)
{
    EXPECT_THAT(schedule_lines(sample_week()),
                ElementsAre("monday = closed", "tuesday = 10:00-17:00", "wednesday = 10:00-17:00",
                            "thursday = 10:00-13:00, 14:00-21:00", "friday = 10:00-17:00", "saturday = 11:00-18:00",
                            "sunday = 00:00-24:00", "2026-12-25 = closed", "2026-12-31 = 10:00-15:00",
                            "close_grace = 15"));
    EXPECT_EQ(schedule_lines(OpeningHours{}).back(), "close_grace = 10");
}

TEST(ScheduleText, ReadsBackWhatItWrites)
{
    const OpeningHours week = sample_week();
    expect_same(read_lines(schedule_lines(week)), week);

    OpeningHours edges;
    edges.weekdays[0] = {{0, 1}, {5, 65}, {1439, 1440}};
    edges.exceptions[{2028, 2, 29}] = {{545, 546}};
    edges.exceptions[{1999, 1, 1}] = {};
    edges.closeGrace = std::chrono::minutes(0);
    expect_same(read_lines(schedule_lines(edges)), edges);
}

TEST(ScheduleText, DayTextsAreWhatTheParserReads)
{
    const std::vector<std::string> texts = {"closed", "10:00-17:00", "10:00-13:00, 14:00-21:00", "00:00-24:00"};
    for (const std::string& text : texts) {
        const ParsedHours parsed = parse_day_hours(text);
        EXPECT_EQ(parsed.error, "") << text;
        EXPECT_EQ(day_hours_text(parsed.hours), text);
    }
    EXPECT_EQ(day_hours_text(parse_day_hours(" 9:00-13:00,13:00-17:30 ").hours), "09:00-17:30");
    EXPECT_EQ(parse_day_hours("14:00-13:00").error, "\"14:00-13:00\" ends before it starts");
}

class SaveOpeningHours : public ::testing::Test {
protected:
    ~SaveOpeningHours() override { fs::remove_all(folder); }

    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string contents() const
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder = velmora::testing::make_temp_folder("velmora-schedule-save");
    fs::path file = folder / config::kExhibitFileName;
};

TEST_F(SaveOpeningHours, KeepsTheOtherSectionsCommentsAndThePrivateMode)
{
    write("; the exhibit in hall 2\r\n[pjlink]\r\nenabled = yes\r\npassword = s3cret ; not shared\r\n\r\n"
          "[schedule]\r\nmonday = 09:00-10:00\r\n\r\n# the end\r\n");
#ifndef _WIN32
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
#endif
    EXPECT_EQ(save_opening_hours(folder, sample_week()), "");

    std::string expected = "; the exhibit in hall 2\r\n[pjlink]\r\nenabled = yes\r\npassword = s3cret ; not shared\r\n"
                           "\r\n[schedule]\r\n";
    for (const std::string& line : schedule_lines(sample_week()))
        expected += line + "\r\n";
    expected += "\r\n# the end\r\n";
    EXPECT_EQ(contents(), expected);
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif
    const EditableSchedule read = read_editable_schedule(folder);
    EXPECT_THAT(read.errors, ElementsAre());
    ASSERT_TRUE(read.hours);
    expect_same(*read.hours, sample_week());
}

TEST_F(SaveOpeningHours, MakesTheFileWhenThereIsNone)
{
    EXPECT_FALSE(read_editable_schedule(folder).hours);
    EXPECT_EQ(save_opening_hours(folder, sample_week()), "");
    EXPECT_THAT(contents(), ::testing::StartsWith("[schedule]\nmonday = closed\n"));
    expect_same(read_editable_schedule(folder).hours.value(), sample_week());
}

TEST_F(SaveOpeningHours, AFileThatCannotBeReadIsLeftAlone)
{
    fs::create_directory(file);  // a folder where the file belongs
    const std::string error = save_opening_hours(folder, sample_week());
    EXPECT_THAT(error, HasSubstr("velmora-exhibit.ini: "));
    EXPECT_THAT(error, HasSubstr("the opening hours were not saved"));
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(SaveOpeningHours, ASectionWithErrorsGivesItsMessagesAndItsGoodLines)
{
    write("[schedule]\nmonday = closed\ntuesday = 10:00-17:00\nThursday  = 14:00-13:00\nfunday = 1\n"
          "2026-12-25 = closed\n");
    const EditableSchedule read = read_editable_schedule(folder);
    ASSERT_EQ(read.errors.size(), 2u);
    EXPECT_THAT(read.errors[0], HasSubstr("line 4: [schedule] Thursday: \"14:00-13:00\" ends before it starts"));
    EXPECT_THAT(read.errors[1], HasSubstr("line 5: [schedule] funday: unknown key"));
    ASSERT_TRUE(read.hours);
    EXPECT_EQ(read.hours->weekdays[1], (DayHours{{600, 1020}}));
    EXPECT_TRUE(read.hours->weekdays[3].empty());
    EXPECT_EQ(read.hours->exceptions.size(), 1u);
    EXPECT_THAT(read.weekdaysInError, ElementsAre("", "", "", "14:00-13:00", "", "", ""));

    write("[schedule]\nmonday = 25:00-26:00\n");
    EXPECT_FALSE(read_editable_schedule(folder).hours) << "nothing usable: nothing to start from";
    EXPECT_EQ(read_editable_schedule(folder).errors.size(), 1u);
}

}  // namespace
}  // namespace velmora::schedule
