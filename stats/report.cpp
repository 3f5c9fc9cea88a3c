#include "stats/report.h"

#include "stats/local_time.h"

#include <algorithm>
#include <cstdio>

namespace velmora::stats {

namespace {

bool has_column(Database& db, std::string_view table, std::string_view column)
{
    Statement query = db.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    query.bind(1, table).bind(2, column);
    return query.step();
}

bool all_digits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

int number(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::int64_t counter(Database& db, std::string_view name)
{
    Statement query = db.prepare("SELECT value FROM counters WHERE name = ?");
    query.bind(1, name);
    return query.step() ? query.integer(0) : 0;
}

constexpr double ms_per_hour = 3600.0 * 1000.0;

}  // namespace

std::optional<std::chrono::year_month_day> parse_date(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const std::string_view year = text.substr(0, 4);
    const std::string_view month = text.substr(5, 2);
    const std::string_view day = text.substr(8, 2);
    if (!all_digits(year) || !all_digits(month) || !all_digits(day))
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(number(year)),
                                           std::chrono::month(static_cast<unsigned>(number(month))),
                                           std::chrono::day(static_cast<unsigned>(number(day)))};
    if (!date.ok())
        return std::nullopt;
    return date;
}

std::string date_text(std::chrono::year_month_day date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

DateRange days_ending(std::chrono::year_month_day last, int days)
{
    const std::chrono::sys_days first = std::chrono::sys_days(last) - std::chrono::days(days - 1);
    return {date_text(std::chrono::year_month_day(first)), date_text(last)};
}

OutcomeCounts& OutcomeCounts::operator+=(const OutcomeCounts& other)
{
    started += other.started;
    completed += other.completed;
    abandoned += other.abandoned;
    fault += other.fault;
    interrupted += other.interrupted;
    power_loss += other.power_loss;
    unfinished += other.unfinished;
    timed += other.timed;
    timed_ms += other.timed_ms;
    return *this;
}

std::optional<double> OutcomeCounts::meanDurationSeconds() const
{
    if (timed == 0)
        return std::nullopt;
    return static_cast<double>(timed_ms) / 1000.0 / static_cast<double>(timed);
}

std::vector<HourlyRow> hourly_rows(Database& db, const DateRange& days)
{
    // A presentation is timed when it has a true end; a clock set back while
    // it ran would give a negative time, which is left out rather than
    // dragging the mean down. Grouped by the plain column (NULL for none,
    // which sorts first as 0 would): quicker than grouping by an expression.
    Statement query = db.prepare(R"sql(
        SELECT local_date, local_hour, COALESCE(language, 0), COUNT(*),
               COALESCE(SUM(outcome = 'completed'), 0),
               COALESCE(SUM(outcome = 'abandoned'), 0),
               COALESCE(SUM(outcome = 'fault'), 0),
               COALESCE(SUM(outcome = 'interrupted'), 0),
               COALESCE(SUM(outcome = 'power_loss'), 0),
               COALESCE(SUM(outcome IS NULL), 0),
               COALESCE(SUM(timed), 0),
               COALESCE(SUM(CASE WHEN timed THEN ended_ms - started_ms END), 0)
        FROM (SELECT local_date, local_hour, language, outcome, started_ms, ended_ms,
                     outcome IN ('completed', 'abandoned', 'fault') AND ended_ms >= started_ms AS timed
              FROM presentations
              WHERE local_date BETWEEN ?1 AND ?2)
        GROUP BY local_date, local_hour, language
        ORDER BY local_date, local_hour, language
    )sql");
    query.bind(1, days.first).bind(2, days.last);
    std::vector<HourlyRow> rows;
    while (query.step()) {
        HourlyRow row;
        row.date = query.text(0);
        row.hour = static_cast<int>(query.integer(1));
        row.language = static_cast<int>(query.integer(2));
        row.counts.started = query.integer(3);
        row.counts.completed = query.integer(4);
        row.counts.abandoned = query.integer(5);
        row.counts.fault = query.integer(6);
        row.counts.interrupted = query.integer(7);
        row.counts.power_loss = query.integer(8);
        row.counts.unfinished = query.integer(9);
        row.counts.timed = query.integer(10);
        row.counts.timed_ms = query.integer(11);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int64_t ignored_presses(Database& db, const DateRange& days)
{
    Statement query =
        db.prepare("SELECT COALESCE(SUM(presses), 0) FROM ignored_presses WHERE local_date BETWEEN ?1 AND ?2");
    query.bind(1, days.first).bind(2, days.last);
    return query.step() ? query.integer(0) : 0;
}

Totals totals(const std::vector<HourlyRow>& rows, std::int64_t ignored)
{
    Totals result;
    for (const HourlyRow& row : rows) {
        result.all += row.counts;
        result.by_language[row.language] += row.counts;
        result.started_by_hour.at(static_cast<std::size_t>(row.hour)) += row.counts.started;
    }
    result.ignored_presses = ignored;
    return result;
}

Totals totals(Database& db, const DateRange& days)
{
    return totals(hourly_rows(db, days), ignored_presses(db, days));
}

double lamp_hours(std::int64_t ms)
{
    return static_cast<double>(ms) / ms_per_hour;
}

double LampStatus::currentHours() const
{
    return lamp_hours(current_ms);
}

double LampStatus::lifetimeHours() const
{
    return lamp_hours(lifetime_ms);
}

double LampStatus::hoursLeft() const
{
    return settings.rated_hours - currentHours();
}

bool LampStatus::pastWarning() const
{
    return currentHours() >= settings.warning_hours;
}

LampStatus lamp_status(Database& db)
{
    LampStatus status;
    status.current_ms = counter(db, "lamp_ms_current");
    status.lifetime_ms = counter(db, "lamp_ms_lifetime");
    status.motor_steps = counter(db, "motor_steps");
    Statement changes = db.prepare("SELECT COUNT(*), MAX(at_ms) FROM lamp_changes");
    if (changes.step()) {
        status.lamps_replaced = changes.integer(0);
        if (!changes.isNull(1))
            status.last_replaced_ms = changes.integer(1);
    }
    status.settings = lamp_settings(db);
    return status;
}

std::int64_t record_lamp_replaced(Database& db, std::int64_t now_ms)
{
    std::int64_t old_lamp_ms = 0;
    in_transaction(db, [&] {
        old_lamp_ms = counter(db, "lamp_ms_current");
        Statement log = db.prepare("INSERT INTO lamp_changes (at_ms, old_lamp_ms) VALUES (?, ?)");
        log.bind(1, now_ms).bind(2, old_lamp_ms);
        log.step();
        db.execute("UPDATE counters SET value = 0 WHERE name = 'lamp_ms_current'");
    });
    return old_lamp_ms;
}

std::vector<FaultRecord> recent_faults(Database& db, int limit)
{
    // A database from before the faults' source holds only the audio
    // library's.
    const bool hasSource = has_column(db, "faults", "source");
    Statement query = db.prepare(std::string("SELECT at_ms, ") + (hasSource ? "source" : "'audio'") +
                                 ", code, message FROM faults ORDER BY at_ms DESC, id DESC LIMIT ?");
    query.bind(1, static_cast<std::int64_t>(limit));
    std::vector<FaultRecord> faults;
    while (query.step())
        faults.push_back({query.integer(0), query.text(1), query.integer(2), query.text(3)});
    return faults;
}

namespace {

struct Span {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

std::int64_t overlap(const Span& a, const Span& b)
{
    return std::max<std::int64_t>(0, std::min(a.to, b.to) - std::max(a.from, b.from));
}

// The spans of a table with started_ms/ended_ms and a run: an open one ends
// when its run was last seen.
std::vector<Span> spans(Database& db, std::string_view sql)
{
    std::vector<Span> found;
    Statement query = db.prepare(sql);
    while (query.step())
        found.push_back({query.integer(0), query.integer(1)});
    return found;
}

std::optional<std::int64_t> day_start(const std::string& date)
{
    const std::optional<std::chrono::year_month_day> day = parse_date(date);
    if (!day)
        return std::nullopt;
    return local_day_start_ms(static_cast<int>(day->year()), static_cast<unsigned>(day->month()),
                              static_cast<unsigned>(day->day()));
}

// The day's time open by the opening hours, and the show's time within it.
void add_opening_hours(DayAvailability& row, const std::vector<TimeSpan>& open, const std::vector<Span>& shows)
{
    row.open_ms = 0;
    row.show_while_open_ms = 0;
    for (const TimeSpan& span : open) {
        const Span opening{span.from_ms, span.to_ms};
        *row.open_ms += opening.to - opening.from;
        for (const Span& show : shows)
            *row.show_while_open_ms += overlap(show, opening);
    }
}

std::string next_date(const std::string& date)
{
    return date_text(std::chrono::year_month_day(std::chrono::sys_days(*parse_date(date)) + std::chrono::days(1)));
}

}  // namespace

std::vector<DayAvailability> availability(Database& db, const DateRange& days, const OpenSpans& opening_hours)
{
    if (!has_column(db, "runs", "seen_ms"))
        return {};
    const std::vector<Span> runs =
        spans(db, "SELECT started_ms, coalesce(ended_ms, seen_ms) FROM runs WHERE started_ms IS NOT NULL");
    const std::vector<Span> shows = spans(db, "SELECT p.started_ms, coalesce(p.ended_ms, r.seen_ms) "
                                              "FROM show_periods p JOIN runs r ON r.id = p.run_id");
    std::vector<std::int64_t> uncleanEnds;
    Statement unclean = db.prepare("SELECT ended_ms FROM runs WHERE clean = 0 AND ended_ms IS NOT NULL");
    while (unclean.step())
        uncleanEnds.push_back(unclean.integer(0));

    // Before the first recorded start nothing is known (a database from
    // before the record of runs): those days are left out, not reported down.
    if (runs.empty())
        return {};
    const std::string firstRecorded =
        local_hour(
            std::min_element(runs.begin(), runs.end(), [](const Span& a, const Span& b) { return a.from < b.from; })
                ->from)
            .date;
    const std::string first = std::max(days.first, firstRecorded);
    std::map<std::string, std::int64_t> started;
    Statement presentations = db.prepare(
        "SELECT local_date, count(*) FROM presentations WHERE local_date BETWEEN ? AND ? GROUP BY local_date");
    presentations.bind(1, first).bind(2, days.last);
    while (presentations.step())
        started[presentations.text(0)] = presentations.integer(1);

    std::vector<DayAvailability> result;
    for (std::string date = first; date <= days.last; date = next_date(date)) {
        const std::optional<std::int64_t> from = day_start(date);
        const std::optional<std::int64_t> to = day_start(next_date(date));
        if (!from || !to)
            continue;
        const Span day{*from, *to};
        DayAvailability row;
        row.date = date;
        for (const Span& run : runs) {
            row.console_ms += overlap(run, day);
            row.starts += run.from >= day.from && run.from < day.to ? 1 : 0;
        }
        for (const Span& show : shows)
            row.show_ms += overlap(show, day);
        if (opening_hours)
            add_opening_hours(row, opening_hours(day.from, day.to), shows);
        for (std::int64_t end : uncleanEnds)
            row.unclean_ends += end >= day.from && end < day.to ? 1 : 0;
        row.presentations = started[date];
        result.push_back(row);
    }
    return result;
}

}  // namespace velmora::stats
