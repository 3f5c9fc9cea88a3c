#include "stats/report.h"

#include <gtest/gtest.h>

#include "device/tests/temp_folder.h"
#include "stats/tests/fixture_database.h"

namespace velmora::stats {
namespace {

using namespace std::chrono;
using testing::PresentationRow;

constexpr std::int64_t hour_ms = 3'600'000;

// Hand-counted rows around "today", 2026-12-16: its first and last hours,
// the evening before, the first and the day before the first of its week,
// every outcome, an open row and a power-loss row whose end is far away.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const PresentationRow rows[] = {
            {"2026-12-16", 9, 1, "completed", 240'000},
            {"2026-12-16", 9, 1, "completed", 300'000},
            {"2026-12-16", 9, 2, "abandoned", 60'000},
            {"2026-12-16", 10, 2, "fault", 30'000},
            {"2026-12-16", 10, 0, "completed", 90'000, 'D'},
            {"2026-12-16", 23, 1, std::nullopt},
            {"2026-12-16", 0, 3, "completed", 120'000},
            {"2026-12-15", 23, 3, "power_loss", 10 * hour_ms},
            {"2026-12-10", 12, 4, "completed", 200'000},
            {"2026-12-09", 23, 1, "completed", 100'000},
        };
        for (const PresentationRow& row : rows)
            testing::add_presentation(db, row);
        testing::add_ignored_presses(db, "2026-12-16", 9, 3);
        testing::add_ignored_presses(db, "2026-12-15", 10, 2);
        testing::add_ignored_presses(db, "2026-12-09", 10, 5);
    }

    device::testing::TempFolder folder;
    Database db = Database::open(folder.path() / "statistics.db", Database::Access::ReadWrite);
    const year_month_day today = 2026y / December / 16;
};

TEST_F(ReportTest, TotalsOfTodayTheWeekAndAChosenRange) {
    struct Case {
        const char* name;
        DateRange days;
        OutcomeCounts expected;
        double mean_s;
        std::int64_t ignored;
    };
    const Case cases[] = {
        // started, completed, abandoned, fault, power loss, unfinished, timed, timed ms
        {"today", days_ending(today, 1), {7, 4, 1, 1, 0, 1, 6, 840'000}, 140.0, 3},
        {"week", days_ending(today, 7), {9, 5, 1, 1, 1, 1, 7, 1'040'000}, 1040.0 / 7, 5},
        {"the day before the week", {"2026-12-09", "2026-12-09"}, {1, 1, 0, 0, 0, 0, 1, 100'000}, 100.0, 5},
        {"everything", {"", "2026-12-16"}, {10, 6, 1, 1, 1, 1, 8, 1'140'000}, 1140.0 / 8, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Totals result = totals(db, c.days);
        EXPECT_EQ(result.all.started, c.expected.started);
        EXPECT_EQ(result.all.completed, c.expected.completed);
        EXPECT_EQ(result.all.abandoned, c.expected.abandoned);
        EXPECT_EQ(result.all.fault, c.expected.fault);
        EXPECT_EQ(result.all.power_loss, c.expected.power_loss);
        EXPECT_EQ(result.all.unfinished, c.expected.unfinished);
        EXPECT_EQ(result.all.timed, c.expected.timed);
        EXPECT_EQ(result.all.timed_ms, c.expected.timed_ms);
        ASSERT_TRUE(result.all.mean_duration_s());
        EXPECT_DOUBLE_EQ(*result.all.mean_duration_s(), c.mean_s);
        EXPECT_EQ(result.ignored_presses, c.ignored);
    }
}

TEST_F(ReportTest, TodayByLanguageAndByHour) {
    const Totals result = totals(db, days_ending(today, 1));
    ASSERT_EQ(result.by_language.size(), 4u);
    EXPECT_EQ(result.by_language.at(1).started, 3);
    EXPECT_EQ(result.by_language.at(1).completed, 2);
    EXPECT_EQ(result.by_language.at(1).unfinished, 1);
    EXPECT_EQ(result.by_language.at(2).started, 2);
    EXPECT_EQ(result.by_language.at(2).abandoned, 1);
    EXPECT_EQ(result.by_language.at(2).fault, 1);
    EXPECT_EQ(result.by_language.at(3).started, 1);
    EXPECT_EQ(result.by_language.at(no_language).started, 1);

    std::array<std::int64_t, 24> expected_hours{};
    expected_hours[0] = 1;
    expected_hours[9] = 3;
    expected_hours[10] = 2;
    expected_hours[23] = 1;
    EXPECT_EQ(result.started_by_hour, expected_hours);
}

TEST_F(ReportTest, AnEmptyRangeHasNoMeanDuration) {
    const Totals result = totals(db, {"2027-01-01", "2027-01-31"});
    EXPECT_EQ(result.all.started, 0);
    EXPECT_FALSE(result.all.mean_duration_s());
    EXPECT_TRUE(result.by_language.empty());
}

TEST(Dates, ParseOnlyRealDaysInTheDatabasesForm) {
    EXPECT_EQ(parse_date("2024-02-29"), 2024y / February / 29);
    for (const char* bad : {"2023-02-29", "2026-13-01", "2026-1-01", "26-01-01", "2026/01/01", "2026-01-01x",
                            "", "2026-0a-01", "2026-00-10"})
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

TEST_F(LampTest, StatusComparesTheCurrentLampWithTheSettings) {
    testing::add_to_counter(db, "lamp_ms_current", 850 * hour_ms);
    testing::add_to_counter(db, "lamp_ms_lifetime", 2850 * hour_ms);
    testing::add_to_counter(db, "motor_steps", 123456);
    LampStatus status = lamp_status(db);
    EXPECT_DOUBLE_EQ(status.current_hours(), 850.0);
    EXPECT_DOUBLE_EQ(status.lifetime_hours(), 2850.0);
    EXPECT_DOUBLE_EQ(status.hours_left(), 150.0);
    EXPECT_EQ(status.motor_steps, 123456);
    EXPECT_FALSE(status.past_warning());
    EXPECT_EQ(status.lamps_replaced, 0);
    EXPECT_FALSE(status.last_replaced_ms);

    testing::add_to_counter(db, "lamp_ms_current", 50 * hour_ms);
    EXPECT_TRUE(lamp_status(db).past_warning());  // 900 h: the default warning

    set_lamp_settings(db, 800, 700);
    status = lamp_status(db);
    EXPECT_TRUE(status.past_warning());
    EXPECT_DOUBLE_EQ(status.hours_left(), -100.0);
}

TEST_F(LampTest, ReplacingTheLampResetsOnlyTheCurrentLampAndLogsItsTime) {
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

TEST_F(LampTest, RecentFaultsNewestFirstUpToTheLimit) {
    testing::add_fault(db, 1000, 3, "first");
    testing::add_fault(db, 3000, 5, "third");
    testing::add_fault(db, 2000, 4, "second");
    const std::vector<FaultRecord> faults = recent_faults(db, 2);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].message, "third");
    EXPECT_EQ(faults[0].code, 5);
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
TEST(ReadOnlyReport, ReadsBesideAWriterAndAfterIt) {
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
