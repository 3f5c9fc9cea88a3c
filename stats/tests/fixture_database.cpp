#include "stats/tests/fixture_database.h"

#include <chrono>

#include "stats/schema.h"

namespace velmora::stats::testing {

Database first_schema_database(const std::filesystem::path& path)
{
    Database db = Database::openAsIs(path, Database::Access::ReadWrite);
    db.execute("PRAGMA journal_mode = WAL");
    db.execute(schema_steps[0]);
    db.execute("PRAGMA user_version = 1");
    return db;
}

void add_presentation(Database& db, const PresentationRow& row)
{
    Statement insert =
        db.prepare("INSERT INTO presentations (started_ms, ended_ms, local_date, local_hour, mode, language, "
                   "slides_shown, slides_in_drum, outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, row.started_ms);
    if (row.outcome)
        insert.bind(2, row.started_ms + row.duration_ms);
    else
        insert.bindNull(2);
    insert.bind(3, row.date).bind(4, static_cast<std::int64_t>(row.hour));
    insert.bind(5, std::string_view(&row.mode, 1));
    if (row.language != 0)
        insert.bind(6, static_cast<std::int64_t>(row.language));
    else
        insert.bindNull(6);
    insert.bind(7, static_cast<std::int64_t>(row.slides_shown)).bind(8, static_cast<std::int64_t>(row.slides_in_drum));
    if (row.outcome)
        insert.bind(9, *row.outcome);
    else
        insert.bindNull(9);
    insert.step();
}

void add_ignored_presses(Database& db, const std::string& date, int hour, std::int64_t presses)
{
    Statement insert =
        db.prepare("INSERT INTO ignored_presses (local_date, local_hour, presses) VALUES (?, ?, ?) "
                   "ON CONFLICT (local_date, local_hour) DO UPDATE SET presses = presses + excluded.presses");
    insert.bind(1, date).bind(2, static_cast<std::int64_t>(hour)).bind(3, presses);
    insert.step();
}

void add_fault(Database& db, std::int64_t at_ms, int code, const std::string& message)
{
    Statement insert = db.prepare("INSERT INTO faults (at_ms, code, message) VALUES (?, ?, ?)");
    insert.bind(1, at_ms).bind(2, static_cast<std::int64_t>(code)).bind(3, message);
    insert.step();
}

void add_to_counter(Database& db, const std::string& name, std::int64_t delta)
{
    Statement update = db.prepare("UPDATE counters SET value = value + ? WHERE name = ?");
    update.bind(1, delta).bind(2, name);
    update.step();
}

void add_many_presentations(Database& db, int count)
{
    using namespace std::chrono;
    const sys_days last_day = sys_days(2026y / December / 16);
    const char* const outcomes[] = {"completed", "completed", "completed", "abandoned", "fault", "power_loss"};
    // About 60 presentations a day between 9:00 and 17:59.
    constexpr int per_day = 60;
    in_transaction(db, [&] {
        for (int i = 0; i < count; ++i) {
            const int day = i / per_day;
            PresentationRow row;
            row.date = date_text(year_month_day(last_day - days(day)));
            row.hour = 9 + (i * 7) % 9;
            row.language = i % 5;  // 0: mode D
            row.mode = row.language == 0 ? 'D' : static_cast<char>('A' + i % 3);
            row.outcome = outcomes[i % 6];
            row.duration_ms = 60'000 + (i % 240) * 1000;
            row.started_ms = 1'797'000'000'000 - static_cast<std::int64_t>(day) * 86'400'000 + row.hour * 3'600'000;
            add_presentation(db, row);
        }
    });
}

namespace hand_counted {

namespace {

constexpr std::int64_t hour_ms = 3'600'000;

}  // namespace

// Today's first and last hours, the evening before, the first day of the
// week and the day before it; every outcome, a presentation without a
// sound track, one still running and one whose power-loss end is far away.
const std::vector<PresentationRow> presentations = {
    // Today's busiest hour, 09:00: two of language 1 in one hour, which group into one hourly row.
    {"2026-12-16", 9, 1, "completed", 240'000},
    {"2026-12-16", 9, 1, "completed", 300'000},
    {"2026-12-16", 9, 2, "abandoned", 60'000},
    // 10:00: a fault's time counts in the mean; mode D plays no track (no language).
    {"2026-12-16", 10, 2, "fault", 30'000},
    {"2026-12-16", 10, 0, "completed", 90'000, 'D'},
    // Today's last hour: still running, so not ended yet and not timed.
    {"2026-12-16", 23, 1, std::nullopt},
    // Today's first hour.
    {"2026-12-16", 0, 3, "completed", 120'000},
    // The evening before, cut by a power loss found ten hours later: in the week, never timed.
    {"2026-12-15", 23, 3, "power_loss", 10 * hour_ms},
    // The first day of the week, the only presentation of language 4.
    {"2026-12-10", 12, 4, "completed", 200'000},
    // The day before the week: only in the chosen days and everything.
    {"2026-12-09", 23, 1, "completed", 100'000},
};

// In today's busiest hour, in an hour of the week without presentations and
// on the day before the week.
const std::vector<IgnoredPresses> ignored_presses = {
    {"2026-12-16", 9, 3},
    {"2026-12-15", 10, 2},
    {"2026-12-09", 10, 5},
};

void write(Database& db)
{
    in_transaction(db, [&] {
        for (const PresentationRow& row : presentations)
            add_presentation(db, row);
        for (const IgnoredPresses& hour : ignored_presses)
            add_ignored_presses(db, hour.date, hour.hour, hour.presses);
    });
}

// Timed: the completed, abandoned and halted presentations, by their times.
const CountedTotals totals_of_today = {
    "today",
    {"2026-12-16", "2026-12-16"},
    {.started = 7,
     .completed = 4,
     .abandoned = 1,
     .fault = 1,
     .power_loss = 0,
     .unfinished = 1,
     .timed = 6,
     .timed_ms = 240'000 + 300'000 + 60'000 + 30'000 + 90'000 + 120'000},
    840.0 / 6,
    3,
};

const CountedTotals totals_of_the_week = {
    "the week",
    {"2026-12-10", "2026-12-16"},
    {.started = 9,
     .completed = 5,
     .abandoned = 1,
     .fault = 1,
     .power_loss = 1,
     .unfinished = 1,
     .timed = 7,
     .timed_ms = 840'000 + 200'000},
    1040.0 / 7,
    3 + 2,
};

const CountedTotals totals_of_the_day_before_the_week = {
    "the day before the week",
    {"2026-12-09", "2026-12-09"},
    {.started = 1, .completed = 1, .timed = 1, .timed_ms = 100'000},
    100.0,
    5,
};

// An open start: every day recorded up to today.
const CountedTotals totals_of_everything = {
    "everything",
    {"", "2026-12-16"},
    {.started = 10,
     .completed = 6,
     .abandoned = 1,
     .fault = 1,
     .power_loss = 1,
     .unfinished = 1,
     .timed = 8,
     .timed_ms = 1'040'000 + 100'000},
    1140.0 / 8,
    3 + 2 + 5,
};

const std::map<int, OutcomeCounts> today_by_language = {
    {1, {.started = 3, .completed = 2, .unfinished = 1, .timed = 2, .timed_ms = 540'000}},
    {2, {.started = 2, .abandoned = 1, .fault = 1, .timed = 2, .timed_ms = 90'000}},
    {3, {.started = 1, .completed = 1, .timed = 1, .timed_ms = 120'000}},
    {no_language, {.started = 1, .completed = 1, .timed = 1, .timed_ms = 90'000}},
};

const StartedByHourAndLanguage today_started_by_hour_and_language = [] {
    StartedByHourAndLanguage started{};
    started[0][3] = 1;
    started[9][1] = 2;
    started[9][2] = 1;
    started[10][no_language] = 1;
    started[10][2] = 1;
    started[23][1] = 1;
    return started;
}();

}  // namespace hand_counted

}  // namespace velmora::stats::testing
