#include "stats/tests/fixture_database.h"

#include <chrono>

#include "stats/report.h"

namespace velmora::stats::testing {

void add_presentation(Database& db, const PresentationRow& row) {
    Statement insert = db.prepare(
        "INSERT INTO presentations (started_ms, ended_ms, local_date, local_hour, mode, language, "
        "slides_shown, slides_in_drum, outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, row.started_ms);
    if (row.outcome)
        insert.bind(2, row.started_ms + row.duration_ms);
    else
        insert.bind_null(2);
    insert.bind(3, row.date).bind(4, static_cast<std::int64_t>(row.hour));
    insert.bind(5, std::string_view(&row.mode, 1));
    if (row.language != 0)
        insert.bind(6, static_cast<std::int64_t>(row.language));
    else
        insert.bind_null(6);
    insert.bind(7, static_cast<std::int64_t>(row.slides_shown)).bind(8, static_cast<std::int64_t>(row.slides_in_drum));
    if (row.outcome)
        insert.bind(9, *row.outcome);
    else
        insert.bind_null(9);
    insert.step();
}

void add_ignored_presses(Database& db, const std::string& date, int hour, std::int64_t presses) {
    Statement insert = db.prepare(
        "INSERT INTO ignored_presses (local_date, local_hour, presses) VALUES (?, ?, ?) "
        "ON CONFLICT (local_date, local_hour) DO UPDATE SET presses = presses + excluded.presses");
    insert.bind(1, date).bind(2, static_cast<std::int64_t>(hour)).bind(3, presses);
    insert.step();
}

void add_fault(Database& db, std::int64_t at_ms, int code, const std::string& message) {
    Statement insert = db.prepare("INSERT INTO faults (at_ms, code, message) VALUES (?, ?, ?)");
    insert.bind(1, at_ms).bind(2, static_cast<std::int64_t>(code)).bind(3, message);
    insert.step();
}

void add_to_counter(Database& db, const std::string& name, std::int64_t delta) {
    Statement update = db.prepare("UPDATE counters SET value = value + ? WHERE name = ?");
    update.bind(1, delta).bind(2, name);
    update.step();
}

void add_many_presentations(Database& db, int count) {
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

}  // namespace velmora::stats::testing
