#include "stats/report.h"

#include <gtest/gtest.h>

#include "device/tests/temp_folder.h"
#include "stats/local_time.h"
#include "stats/tests/fixture_database.h"

#include <cstdlib>
#include <ctime>

namespace velmora::stats {
namespace {

using namespace std::chrono;

constexpr std::int64_t hour_ms = 3'600'000;

// The hand-counted rows around "today", 2026-12-16, of the fixture.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { testing::hand_counted::write(db); }

    device::testing::TempFolder folder;
    Database db = Database::open(folder.path() / "statistics.db", Database::Access::ReadWrite);
};

void expect_counts(const OutcomeCounts& result, const OutcomeCounts& expected)
{
    EXPECT_EQ(result.started, expected.started);
    EXPECT_EQ(result.completed, expected.completed);
    EXPECT_EQ(result.abandoned, expected.abandoned);
    EXPECT_EQ(result.fault, expected.fault);
    EXPECT_EQ(result.interrupted, expected.interrupted);
    EXPECT_EQ(result.power_loss, expected.power_loss);
    EXPECT_EQ(result.unfinished, expected.unfinished);
    EXPECT_EQ(result.timed, expected.timed);
    EXPECT_EQ(result.timed_ms, expected.timed_ms);
}

// The consoles before schema 2 wrote 'power_loss' where ours write
// 'interrupted': a database of theirs reports the same before its upgrade
// (read as it is) and after it.
TEST(FirstSchemaReport, TheSameTotalsBeforeAndAfterTheUpgrade)
{
    using namespace testing::hand_counted;
    device::testing::TempFolder folder;
    const auto path = folder.path() / "statistics.db";
    {
        Database old = testing::first_schema_database(path);
        write(old);
    }
    for (const auto access : {Database::Access::ReadOnly, Database::Access::ReadWrite, Database::Access::ReadOnly}) {
        SCOPED_TRACE(access == Database::Access::ReadOnly ? "read" : "upgraded");
        Database db = Database::open(path, access);
        for (const CountedTotals* counted : {&totals_of_today, &totals_of_the_week, &totals_of_everything}) {
            SCOPED_TRACE(counted->name);
            const Totals result = totals(db, counted->days);
            expect_counts(result.all, counted->all);
            EXPECT_EQ(result.ignored_presses, counted->ignored_presses);
        }
    }
}

TEST_F(ReportTest, AnInterruptedPresentationIsCountedAsSuchAndNotTimed)
{
    testing::add_presentation(db, {"2026-12-16", 11, 4, "interrupted", 5 * hour_ms});
    const Totals today = totals(db, {"2026-12-16", "2026-12-16"});
    EXPECT_EQ(today.all.interrupted, 1);
    EXPECT_EQ(today.all.power_loss, 0);
    EXPECT_EQ(today.all.started, testing::hand_counted::totals_of_today.all.started + 1);
    EXPECT_EQ(today.all.timed, testing::hand_counted::totals_of_today.all.timed);
    EXPECT_EQ(today.by_language.at(4).interrupted, 1);
}

TEST_F(ReportTest, TotalsOfTodayTheWeekAndAChosenRange)
{
    using namespace testing::hand_counted;
    struct Case {
        const CountedTotals& counted;
        DateRange days;  // as viewer_stats asks for them
    };
    const Case cases[] = {
        {totals_of_today, days_ending(today, 1)},
        {totals_of_the_week, days_ending(today, 7)},
        {totals_of_the_day_before_the_week, {"2026-12-09", "2026-12-09"}},
        {totals_of_everything, {"", "2026-12-16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counted.name);
        EXPECT_EQ(c.days.first, c.counted.days.first);
        EXPECT_EQ(c.days.last, c.counted.days.last);
        const Totals result = totals(db, c.days);
        expect_counts(result.all, c.counted.all);
        ASSERT_TRUE(result.all.meanDurationSeconds());
        EXPECT_DOUBLE_EQ(*result.all.meanDurationSeconds(), c.counted.mean_duration_s);
        EXPECT_EQ(result.ignored_presses, c.counted.ignored_presses);
    }
}

TEST_F(ReportTest, TodayByLanguageAndByHour)
{
    using namespace testing::hand_counted;
    const Totals result = totals(db, days_ending(today, 1));
    ASSERT_EQ(result.by_language.size(), today_by_language.size());
    for (const auto& [language, counted] : today_by_language) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(result.by_language.contains(language));
        expect_counts(result.by_language.at(language), counted);
    }

    std::array<std::int64_t, 24> expected_hours{};
    for (std::size_t hour = 0; hour < expected_hours.size(); ++hour)
        for (const std::int64_t started : today_started_by_hour_and_language[hour])
            expected_hours[hour] += started;
    EXPECT_EQ(result.started_by_hour, expected_hours);
}

TEST_F(ReportTest, AnEmptyRangeHasNoMeanDuration)
{
    const Totals result = totals(db, {"2027-01-01", "2027-01-31"});
    EXPECT_EQ(result.all.started, 0);
    EXPECT_FALSE(result.all.meanDurationSeconds());
    EXPECT_TRUE(result.by_language.empty());
}

TEST(Dates, ParseOnlyRealDaysInTheDatabasesForm)
{
    EXPECT_EQ(parse_date("2024-02-29"), 2024y / February / 29);
    for (const char* bad : {"2023-02-29", "2026-13-01", "2026-1-01", "26-01-01", "2026/01/01", "2026-01-01x", "",
                            "2026-0a-01", "2026-00-10"})
        EXPECT_FALSE(parse_date(bad)) << bad;
    EXPECT_EQ(date_text(2026y / January / 5), "2026-01-05");
    const DateRange week = days_ending(2026y / March / 2, 7);
    EXPECT_EQ(week.first, "2026-02-24");
    EXPECT_EQ(week.last, "2026-03-02");
}

class LampTest : public ::testing::Test {
protected:
    device::testing::TempFolder folder;
    Database db = Database::open(folder.path() / "statistics.db", Database::Access::ReadWrite);
};

TEST_F(LampTest, StatusComparesTheCurrentLampWithTheSettings)
{
    testing::add_to_counter(db, "lamp_ms_current", 850 * hour_ms);
    testing::add_to_counter(db, "lamp_ms_lifetime", 2850 * hour_ms);
    testing::add_to_counter(db, "motor_steps", 123456);
    LampStatus status = lamp_status(db);
    EXPECT_DOUBLE_EQ(status.currentHours(), 850.0);
    EXPECT_DOUBLE_EQ(status.lifetimeHours(), 2850.0);
    EXPECT_DOUBLE_EQ(status.hoursLeft(), 150.0);
    EXPECT_EQ(status.motor_steps, 123456);
    EXPECT_FALSE(status.pastWarning());
    EXPECT_EQ(status.lamps_replaced, 0);
    EXPECT_FALSE(status.last_replaced_ms);

    testing::add_to_counter(db, "lamp_ms_current", 50 * hour_ms);
    EXPECT_TRUE(lamp_status(db).pastWarning());  // 900 h: the default warning

    set_lamp_settings(db, 800, 700);
    status = lamp_status(db);
    EXPECT_TRUE(status.pastWarning());
    EXPECT_DOUBLE_EQ(status.hoursLeft(), -100.0);
}

TEST_F(LampTest, ReplacingTheLampResetsOnlyTheCurrentLampAndLogsItsTime)
{
    testing::add_to_counter(db, "lamp_ms_current", 5000);
    testing::add_to_counter(db, "lamp_ms_lifetime", 9000);
    testing::add_to_counter(db, "motor_steps", 42);

    EXPECT_EQ(record_lamp_replaced(db, 1'700'000'000'000), 5000);
    testing::add_to_counter(db, "lamp_ms_current", 100);  // the console's next flush adds on
    testing::add_to_counter(db, "lamp_ms_lifetime", 100);

    const LampStatus status = lamp_status(db);
    EXPECT_EQ(status.current_ms, 100);
    EXPECT_EQ(status.lifetime_ms, 9100);
    EXPECT_EQ(status.motor_steps, 42);
    EXPECT_EQ(status.lamps_replaced, 1);
    EXPECT_EQ(status.last_replaced_ms, 1'700'000'000'000);

    Statement log = db.prepare("SELECT at_ms, old_lamp_ms FROM lamp_changes");
    ASSERT_TRUE(log.step());
    EXPECT_EQ(log.integer(0), 1'700'000'000'000);
    EXPECT_EQ(log.integer(1), 5000);
    EXPECT_FALSE(log.step());
}

TEST_F(LampTest, RecentFaultsNewestFirstUpToTheLimit)
{
    testing::add_fault(db, 1000, 3, "first");
    testing::add_fault(db, 3000, 5, "third");
    testing::add_fault(db, 2000, 4, "second");
    const std::vector<FaultRecord> faults = recent_faults(db, 2);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].message, "third");
    EXPECT_EQ(faults[0].code, 5);
    EXPECT_EQ(faults[0].source, "audio");  // the default of rows written before the source
    EXPECT_EQ(faults[1].at_ms, 2000);
    Database empty = Database::open(folder.path() / "other.db", Database::Access::ReadWrite);
    EXPECT_TRUE(recent_faults(empty, 5).empty());
}

}  // namespace
}  // namespace velmora::stats

namespace velmora::stats {
namespace {

// viewer_stats reads while the console may be writing: a read-only
// connection sees what was committed, waits for nobody, and opens a
// database whose write-ahead log was folded in when the console last closed.
TEST(ReadOnlyReport, ReadsBesideAWriterAndAfterIt)
{
    device::testing::TempFolder folder;
    const auto path = folder.path() / "statistics.db";
    {
        Database writer = Database::open(path, Database::Access::ReadWrite);
        testing::add_presentation(writer, {"2026-12-16", 9, 1, "completed", 1000});
        writer.execute("BEGIN IMMEDIATE");
        testing::add_presentation(writer, {"2026-12-16", 9, 1, "completed", 1000});
        Database reader = Database::open(path, Database::Access::ReadOnly, 0);
        EXPECT_EQ(totals(reader, {"2026-12-16", "2026-12-16"}).all.started, 1);
        writer.execute("COMMIT");
        EXPECT_EQ(totals(reader, {"2026-12-16", "2026-12-16"}).all.started, 2);
    }
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    Database reader = Database::open(path, Database::Access::ReadOnly, 0);
    EXPECT_EQ(totals(reader, {"2026-12-16", "2026-12-16"}).all.started, 2);
}

}  // namespace
}  // namespace velmora::stats

namespace velmora::stats {
namespace {

class AvailabilityTest : public ::testing::Test {
protected:
    static std::int64_t day(unsigned month, unsigned d) { return *local_day_start_ms(2026, month, d); }
    std::int64_t addRun(std::int64_t started, std::int64_t seen, std::optional<bool> clean)
    {
        Statement insert = db.prepare("INSERT INTO runs (started_ms, seen_ms, ended_ms, clean) VALUES (?, ?, ?, ?)");
        insert.bind(1, started).bind(2, seen);
        if (clean)
            insert.bind(3, seen);
        else
            insert.bindNull(3);
        insert.bind(4, static_cast<std::int64_t>(clean.value_or(false)));
        insert.step();
        return db.last_insert_id();
    }
    void addShow(std::int64_t run, std::int64_t started, std::optional<std::int64_t> ended)
    {
        Statement insert = db.prepare("INSERT INTO show_periods (run_id, started_ms, ended_ms) VALUES (?, ?, ?)");
        insert.bind(1, run).bind(2, started);
        if (ended)
            insert.bind(3, *ended);
        else
            insert.bindNull(3);
        insert.step();
    }

    device::testing::TempFolder folder;
    Database db = Database::open(folder.path() / "statistics.db", Database::Access::ReadWrite);
};

// Day by day: a day the show ran without a presentation (no visitors) is
// told from one on which the console did not run at all; a crash counts on
// the day it happened; a span still open ends when its console was last
// seen, and spans are split at local midnight.
TEST_F(AvailabilityTest, HoursPerDayTellADayWithoutVisitorsFromADayTheExhibitWasDown)
{
    const std::int64_t run1 = addRun(day(12, 14) + 8 * hour_ms, day(12, 14) + 18 * hour_ms, true);
    addShow(run1, day(12, 14) + 9 * hour_ms, day(12, 14) + 17 * hour_ms);
    const std::int64_t run2 = addRun(day(12, 16) + 8 * hour_ms, day(12, 16) + 12 * hour_ms, false);
    addShow(run2, day(12, 16) + 9 * hour_ms, day(12, 16) + 12 * hour_ms);
    const std::int64_t run3 = addRun(day(12, 16) + 13 * hour_ms, day(12, 17) + 1 * hour_ms, std::nullopt);
    addShow(run3, day(12, 16) + 14 * hour_ms, std::nullopt);
    for (int n = 0; n < 3; ++n)
        testing::add_presentation(db, {"2026-12-14", 10, 1, "completed", 1000});

    const std::vector<DayAvailability> days = availability(db, {"2026-12-13", "2026-12-17"});
    struct Expected {
        const char* date;
        std::int64_t showHours, consoleHours, presentations, starts, uncleanEnds;
    };
    // The 13th comes before the first recorded start: not known, left out.
    const Expected expected[] = {
        {"2026-12-14", 8, 10, 3, 1, 0},
        {"2026-12-15", 0, 0, 0, 0, 0},
        {"2026-12-16", 13, 15, 0, 2, 1},
        {"2026-12-17", 1, 1, 0, 0, 0},
    };
    ASSERT_EQ(days.size(), std::size(expected));
    for (std::size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(expected[i].date);
        EXPECT_EQ(days[i].date, expected[i].date);
        EXPECT_EQ(days[i].show_ms, expected[i].showHours * hour_ms);
        EXPECT_EQ(days[i].console_ms, expected[i].consoleHours * hour_ms);
        EXPECT_EQ(days[i].presentations, expected[i].presentations);
        EXPECT_EQ(days[i].starts, expected[i].starts);
        EXPECT_EQ(days[i].unclean_ends, expected[i].uncleanEnds);
    }
    EXPECT_EQ(availability(db, {"", "2026-12-15"}).front().date, "2026-12-14");  // open to the past
}

// With opening hours, each day adds the hours they had the exhibit open and
// the show's hours within them; the spans come as the opening hours give
// them, cut to the day asked for.
TEST_F(AvailabilityTest, OpeningHoursAgainstTheShowsHoursPerDay)
{
    const std::int64_t run = addRun(day(12, 14) + 8 * hour_ms, day(12, 16) + 20 * hour_ms, true);
    addShow(run, day(12, 14) + 9 * hour_ms, day(12, 14) + 18 * hour_ms);   // before opening, past closing
    addShow(run, day(12, 16) + 11 * hour_ms, day(12, 16) + 12 * hour_ms);  // within the morning
    addShow(run, day(12, 16) + 15 * hour_ms, day(12, 16) + 20 * hour_ms);  // the afternoon, past closing
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    // The 14th 10:00-17:00, the 15th closed, the 16th 10:00-13:00 and 14:00-18:00.
    const OpenSpans hours = [&](std::int64_t from, std::int64_t to) {
        asked.emplace_back(from, to);
        if (from == day(12, 14))
            return std::vector<TimeSpan>{{from + 10 * hour_ms, from + 17 * hour_ms}};
        if (from == day(12, 16))
            return std::vector<TimeSpan>{{from + 10 * hour_ms, from + 13 * hour_ms},
                                         {from + 14 * hour_ms, from + 18 * hour_ms}};
        return std::vector<TimeSpan>{};
    };
    const std::vector<DayAvailability> days = availability(db, {"2026-12-14", "2026-12-16"}, hours);
    struct Expected {
        const char* date;
        std::int64_t showHours, openHours, showWhileOpenHours;
    };
    const Expected expected[] = {
        {"2026-12-14", 9, 7, 7},
        {"2026-12-15", 0, 0, 0},
        {"2026-12-16", 6, 7, 4},
    };
    ASSERT_EQ(days.size(), std::size(expected));
    for (std::size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(expected[i].date);
        EXPECT_EQ(days[i].date, expected[i].date);
        EXPECT_EQ(days[i].show_ms, expected[i].showHours * hour_ms);
        EXPECT_EQ(days[i].open_ms, expected[i].openHours * hour_ms);
        EXPECT_EQ(days[i].show_while_open_ms, expected[i].showWhileOpenHours * hour_ms);
    }
    const std::vector<std::pair<std::int64_t, std::int64_t>> whole_days = {
        {day(12, 14), day(12, 15)}, {day(12, 15), day(12, 16)}, {day(12, 16), day(12, 17)}};
    EXPECT_EQ(asked, whole_days);

    // Without opening hours the figures are unknown, not 0.
    for (const DayAvailability& d : availability(db, {"2026-12-14", "2026-12-16"})) {
        EXPECT_FALSE(d.open_ms);
        EXPECT_FALSE(d.show_while_open_ms);
    }
}

#ifndef _WIN32
// The day the clocks go forward has 23 hours: a show that ran all of it ran
// 23 hours, not 24.
TEST_F(AvailabilityTest, ADayOfAClockChangeHasItsOwnLength)
{
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const std::int64_t run = addRun(day(3, 28), day(3, 31), true);
    addShow(run, day(3, 28), day(3, 31));
    const std::vector<DayAvailability> days = availability(db, {"2026-03-27", "2026-03-30"});
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].show_ms, 24 * hour_ms);
    EXPECT_EQ(days[1].show_ms, 23 * hour_ms);
    EXPECT_EQ(days[2].show_ms, 24 * hour_ms);
}
#endif

// A database from before the record of runs has no availability to show.
TEST(Availability, NoneInADatabaseOfAnOlderSchema)
{
    device::testing::TempFolder folder;
    Database old = testing::first_schema_database(folder.path() / "old.db");
    EXPECT_TRUE(availability(old, {"2026-12-10", "2026-12-16"}).empty());
}

}  // namespace
}  // namespace velmora::stats
