/*
 * Queues records in memory and writes them to SQLite in one transaction, keeping running totals
 * beside it. hold() queues; write() decides whether an attempt is due and calls tryWrite(), which
 * opens the file if needed and runs writeHeld(). There each record is applied to a Pending copy of
 * the store's state, which replaces the members once the transaction is through. readBack() then
 * builds the figures that stored() hands out. A database error closes the connection, and records
 * not yet committed stay queued for the next attempt.
 */
#include "stats/record_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <type_traits>
#include <utility>

#include "stats/local_time.h"

namespace velmora::stats {

namespace {

// No language is stored as NULL, which readTotals turns into 0.
void bind_language(Statement& statement, int index, const std::optional<int>& language)
{
    if (language)
        statement.bind(index, static_cast<std::int64_t>(*language));
    else
        statement.bindNull(index);
}

// Copies the UTF-8 bytes into a plain string, whatever narrow encoding the platform uses for
// paths.
std::string path_text(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

// The local time in a file name: no colons, which Windows refuses.
std::string file_name_time(std::int64_t unixMs)
{
    // Without a local time the plain millisecond count serves, which is a valid file name too.
    const std::optional<std::tm> local = local_calendar_time(unixMs);
    if (!local)
        return std::to_string(unixMs);
    // Six integers of up to 11 characters, five separators and the terminator need 72 at most.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1,
                  local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
    return text;
}

// Appends to the whole name, extension included, and adds no separator: stats.db with "-wal"
// becomes stats.db-wal.
std::filesystem::path with_suffix(const std::filesystem::path& path, const std::string& suffix)
{
    std::filesystem::path named = path;
    named += suffix;
    return named;
}

// Adds what a transaction wrote to the totals read before it.
void add_totals(StoredTotals& totals, const StoredTotals& added)
{
    for (const auto& [key, count] : added.presentations)
        totals.presentations[key] += count;
    totals.timedPresentations += added.timedPresentations;
    totals.timedMs += added.timedMs;
    // The larger time wins, so a record stamped earlier, as after a clock set back, does not move
    // it: 5000 and then 3000 stays 5000.
    if (added.lastPresentationStartMs)
        totals.lastPresentationStartMs =
            std::max(totals.lastPresentationStartMs.value_or(0), *added.lastPresentationStartMs);
    totals.ignoredPresses += added.ignoredPresses;
    for (const auto& [key, count] : added.faults)
        totals.faults[key] += count;
    if (added.lastFaultMs)
        totals.lastFaultMs = std::max(totals.lastFaultMs.value_or(0), *added.lastFaultMs);
}

}  // namespace

// Does not touch the file; the first write() opens it. The clock is kept by reference and must
// outlive the store. It paces the attempts, while unixTimeMs gives the wall time for seen_ms and
// for the names of files moved aside.
RecordStore::RecordStore(std::filesystem::path path, Clock& clock, Say say, Millis retryEvery, int busyTimeoutMs,
                         std::function<std::int64_t()> unixTimeMs)
    : path_(std::move(path)),
      clock_(clock),
      say_(std::move(say)),
      retryEvery_(retryEvery),
      busyTimeoutMs_(busyTimeoutMs),
      unixTimeMs_(unixTimeMs ? std::move(unixTimeMs) : unix_time_ms)
{
}

void RecordStore::hold(Record record)
{
    // Counter deltas held in a row add up to one.
    if (auto* deltas = std::get_if<CounterDeltas>(&record); deltas && !held_.empty()) {
        // Only neighbours are merged, so the order among other records is kept. Lamp times of 1000
        // and 500 ms in a row become one record of 1500.
        if (auto* last = std::get_if<CounterDeltas>(&held_.back())) {
            last->lampMs += deltas->lampMs;
            last->motorSteps += deltas->motorSteps;
            return;
        }
    }
    held_.push_back(std::move(record));
}

void RecordStore::write()
{
    // An open database is written at once, and so is the very first attempt. After a failure at
    // 100 s with a 60 s interval, calls do nothing until 160 s.
    if (!db_ && attempted_ && clock_.now() < nextAttempt_)
        return;
    std::optional<DatabaseError> error = tryWrite();
    // The move comes last in the condition because it changes files and state. The count limits it
    // to one replacement; later corruption is reported and tried again like other errors.
    if (error && error->kind() == DatabaseError::Kind::Corrupt && corruptReplaced_ == 0 &&
        moveCorruptAside(error->what()))
        error = tryWrite();
    if (error)
        failed(error->what());
}

std::optional<DatabaseError> RecordStore::tryWrite()
{
    try {
        if (!db_) {
            // Set before opening, so that a failed open counts as an attempt and the waiting time
            // applies.
            attempted_ = true;
            totals_.reset();  // the file may be another one now: read in full again
            db_.emplace(Database::open(path_, Database::Access::ReadWrite, busyTimeoutMs_));
        }
        writeHeld();
        return std::nullopt;
    } catch (const DatabaseError& error) {
        db_.reset();  // a new connection next time: the file may have been replaced
        return error;
    }
}

// Returns true when a fresh database can be started in the old one's place. On false the rows and
// the queue are unchanged, and the caller reports the original error.
bool RecordStore::moveCorruptAside(const std::string& why)
{
    // The file must not be open while it is renamed, which Windows commonly refuses.
    db_.reset();
    const std::string stamp = ".corrupt-" + file_name_time(unixTimeMs_());
    std::filesystem::path aside = with_suffix(path_, stamp);
    std::error_code error;
    // Looks for a free name, since a rename may replace an existing file: the plain stamp first,
    // then "-2", "-3" and so on. If the check itself fails, the loop ends with the name it has.
    for (int n = 2; std::filesystem::exists(aside, error); ++n)
        aside = with_suffix(path_, stamp + "-" + std::to_string(n));
    std::filesystem::rename(path_, aside, error);
    if (error) {
        say_("the statistics database " + path_text(path_) + " is corrupt (" + why +
             ") and cannot be moved aside: " + error.message());
        return false;
    }
    // Its log goes with it: a new database must never replay the old one's.
    const std::filesystem::path log = with_suffix(path_, "-wal");
    std::filesystem::rename(log, with_suffix(aside, "-wal"), error);
    // Matters when the log could not be renamed. The results of these three calls are not checked,
    // as either file may not exist.
    std::filesystem::remove(log, error);
    std::filesystem::remove(with_suffix(path_, "-shm"), error);
    // Their rows went with the old file; this run and the show's current
    // period start again in the new one, before anything held.
    openRows_.clear();
    runRow_.reset();
    showPeriodRow_.reset();
    // The run goes before the show, because applyRun opens a period only when there is a run row.
    // Both go before the held records, so that a held stop of the show finds its period. The two
    // times are set once committed, so a start still in the queue is not added twice.
    std::vector<Record> again;
    if (runStartedMs_)
        again.emplace_back(RunStarted{*runStartedMs_});
    if (showRunningSinceMs_)
        again.emplace_back(ShowRunning{*showRunningSinceMs_, true});
    held_.insert(held_.begin(), again.begin(), again.end());
    ++corruptReplaced_;
    say_("the statistics database " + path_text(path_) + " is corrupt (" + why + "); it is moved aside as " +
         path_text(aside) + " and a new one is started");
    return true;
}

void RecordStore::writeHeld()
{
    // Filled by position, so the order must match the fields of Pending. These are copies: if the
    // transaction fails, the members still fit the database and the same queue can be applied
    // again.
    Pending pending{openRows_, {}, runRow_, showPeriodRow_, runStartedMs_, showRunningSinceMs_};
    std::int64_t closedAsInterrupted = 0;
    in_transaction(*db_, [&] {
        // Must come before this run's records, or its own open presentations would be closed as
        // interrupted. The flag is set after the commit, so a failed attempt repeats the step.
        if (!interruptedChecked_)
            closedAsInterrupted = closeWhatAnEarlierRunLeftOpen();
        for (const Record& record : held_)
            apply(record, pending);
        // Runs at each write, even with nothing held, to give a later run an end time for this one
        // if it dies. An ended run keeps its times.
        if (pending.runRow) {
            Statement seen = db_->prepare("UPDATE runs SET seen_ms = ? WHERE id = ? AND ended_ms IS NULL");
            seen.bind(1, unixTimeMs_()).bind(2, *pending.runRow);
            seen.step();
        }
    });
    // Reached only when the transaction has not thrown.
    openRows_ = std::move(pending.rows);
    runRow_ = pending.runRow;
    showPeriodRow_ = pending.showPeriodRow;
    runStartedMs_ = pending.runStartedMs;
    showRunningSinceMs_ = pending.showRunningSinceMs;
    // On a new connection the totals are still empty, and readBack counts the committed rows in
    // full; adding them here too would count them twice. The rows just closed as interrupted need
    // no adding for the same reason, as that happens on the first successful write.
    if (totals_)
        add_totals(*totals_, pending.added);
    interruptedClosed_ += closedAsInterrupted;
    interruptedChecked_ = true;
    const std::size_t written = held_.size();
    // Emptied before reading back: the records are committed, and an error in readBack must not
    // have them written again.
    held_.clear();
    readBack();
    if (failing_) {
        failing_ = false;
        say_("the statistics database can be written again; " + std::to_string(written) +
             " records held in memory meanwhile are written");
    }
}

// Returns the number of presentations closed. They get an outcome but no end, so readTotals counts
// them without a duration.
std::int64_t RecordStore::closeWhatAnEarlierRunLeftOpen()
{
    db_->execute("UPDATE presentations SET outcome = 'interrupted' WHERE outcome IS NULL");
    // Read at once, because the next statement that changes rows replaces this count.
    const std::int64_t interrupted = sqlite3_changes(db_->handle());
    // Nobody saw those runs end: they ended when they were last seen.
    db_->execute("UPDATE show_periods SET ended_ms = (SELECT seen_ms FROM runs WHERE runs.id = show_periods.run_id) "
                 "WHERE ended_ms IS NULL");
    // A run last seen at 90000 gets 90000 as its end. Its clean mark is not set here, unlike in
    // applyRun.
    db_->execute("UPDATE runs SET ended_ms = seen_ms WHERE ended_ms IS NULL");
    return interrupted;
}

// Writes one record and notes the same change in pending.added. The two must stay in step with the
// queries in readTotals, or the running totals would differ from a full read.
void RecordStore::apply(const Record& record, Pending& pending)
{
    StoredTotals& added = pending.added;
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, PresentationOpened>) {
                Statement insert = db_->prepare(
                    "INSERT INTO presentations (started_ms, local_date, local_hour, mode, language, slides_in_drum) "
                    "VALUES (?, ?, ?, ?, ?, ?)");
                insert.bind(1, r.startedMs).bind(2, r.localDate).bind(3, static_cast<std::int64_t>(r.localHour));
                // The mode is a single character without a terminator, so its length is given.
                insert.bind(4, std::string_view(&r.mode, 1));
                bind_language(insert, 5, r.language);
                insert.bind(6, static_cast<std::int64_t>(r.slidesInDrum));
                insert.step();
                // The row id has to be taken before another insert changes it. The start is kept
                // to recognise the row at closing.
                pending.rows[r.id] = OpenRow{db_->last_insert_id(), r.startedMs};
                // Only the start is noted now; the presentation is counted when it closes, as
                // readTotals skips rows without an outcome.
                added.lastPresentationStartMs = std::max(added.lastPresentationStartMs.value_or(0), r.startedMs);
            } else if constexpr (std::is_same_v<T, PresentationClosed>) {
                const auto row = pending.rows.find(r.id);
                if (row == pending.rows.end())
                    return;  // its start was never recorded
                // In a replaced file the same id may belong to another presentation, which the
                // start time tells apart. The outcome test keeps a closed row from being closed
                // again.
                Statement update =
                    db_->prepare("UPDATE presentations SET ended_ms = ?, outcome = ?, language = ?, slides_shown = ? "
                                 "WHERE id = ? AND started_ms = ? AND outcome IS NULL");
                update.bind(1, r.endedMs).bind(2, r.outcome);
                bind_language(update, 3, r.language);
                update.bind(4, static_cast<std::int64_t>(r.slidesShown)).bind(5, row->second.rowId);
                update.bind(6, row->second.startedMs);
                update.step();
                // Counts only when a row was really changed, so the totals follow the table.
                if (sqlite3_changes(db_->handle()) == 1) {
                    ++added.presentations[{r.language.value_or(0), r.outcome}];
                    // A wall clock set back meanwhile gives no duration.
                    if (r.endedMs >= row->second.startedMs) {
                        // From 10000 to 25000 adds 15000 ms. An end equal to the start counts as
                        // timed with 0 ms, as in the query of readTotals.
                        ++added.timedPresentations;
                        added.timedMs += r.endedMs - row->second.startedMs;
                    }
                }
                // Forgotten whether or not the row matched, so a second closing with this number
                // does nothing.
                pending.rows.erase(row);
            } else if constexpr (std::is_same_v<T, PressIgnored>) {
                // One row per date and hour: the first press inserts 1, the next makes it 2. The
                // conflict clause needs a unique key over both columns.
                Statement upsert =
                    db_->prepare("INSERT INTO ignored_presses (local_date, local_hour, presses) VALUES (?, ?, 1) "
                                 "ON CONFLICT (local_date, local_hour) DO UPDATE SET presses = presses + 1");
                upsert.bind(1, r.localDate).bind(2, static_cast<std::int64_t>(r.localHour));
                upsert.step();
                ++added.ignoredPresses;
            } else if constexpr (std::is_same_v<T, FaultMet>) {
                Statement insert =
                    db_->prepare("INSERT INTO faults (at_ms, source, code, message) VALUES (?, ?, ?, ?)");
                insert.bind(1, r.atMs).bind(2, r.source).bind(3, static_cast<std::int64_t>(r.code)).bind(4, r.message);
                insert.step();
                ++added.faults[{r.source, r.code}];
                added.lastFaultMs = std::max(added.lastFaultMs.value_or(0), r.atMs);
            } else if constexpr (std::is_same_v<T, CounterDeltas>) {
                Statement add = db_->prepare("UPDATE counters SET value = value + ? WHERE name = ?");
                // Lamp time goes to both the lifetime and the current counter. These are updates,
                // so the named rows must already exist.
                for (const auto& [name, delta] :
                     {std::pair<std::string_view, std::int64_t>{"lamp_ms_lifetime", r.lampMs},
                      {"lamp_ms_current", r.lampMs},
                      {"motor_steps", r.motorSteps}}) {
                    if (delta == 0)
                        continue;
                    // SQLite refuses new values on a statement that has been stepped and not
                    // reset.
                    add.reset();
                    add.bind(1, delta).bind(2, name);
                    add.step();
                }
            } else {
                // Takes every type without a branch above. A new record type needs its own branch
                // or a case in applyRun, which ignores what it does not know.
                applyRun(record, pending);
            }
        },
        record);
}

void RecordStore::applyRun(const Record& record, Pending& pending)
{
    if (const auto* started = std::get_if<RunStarted>(&record)) {
        // seen_ms begins at the start time, and writeHeld then moves it on.
        Statement insert = db_->prepare("INSERT INTO runs (started_ms, seen_ms) VALUES (?, ?)");
        insert.bind(1, started->startedMs).bind(2, started->startedMs);
        insert.step();
        pending.runRow = db_->last_insert_id();
        pending.runStartedMs = started->startedMs;
    } else if (const auto* ended = std::get_if<RunEnded>(&record)) {
        // Without a row for this run there is nothing to end.
        if (!pending.runRow)
            return;
        Statement update = db_->prepare("UPDATE runs SET ended_ms = ?, seen_ms = ?, clean = 1 WHERE id = ?");
        update.bind(1, ended->endedMs).bind(2, ended->endedMs).bind(3, *pending.runRow);
        update.step();
    } else if (const auto* show = std::get_if<ShowRunning>(&record)) {
        // A repeated start is ignored while a period is open, and a period needs the run's id.
        if (show->running && !pending.showPeriodRow && pending.runRow) {
            Statement insert = db_->prepare("INSERT INTO show_periods (run_id, started_ms) VALUES (?, ?)");
            insert.bind(1, *pending.runRow).bind(2, show->atMs);
            insert.step();
            pending.showPeriodRow = db_->last_insert_id();
            pending.showRunningSinceMs = show->atMs;
        } else if (!show->running && pending.showPeriodRow) {
            Statement update = db_->prepare("UPDATE show_periods SET ended_ms = ? WHERE id = ?");
            update.bind(1, show->atMs).bind(2, *pending.showPeriodRow);
            update.step();
            // Both are cleared together, so that moveCorruptAside does not restart a show that has
            // stopped.
            pending.showPeriodRow.reset();
            pending.showRunningSinceMs.reset();
        }
    }
}

// Works on a local copy and sets stored_ last, so a query that throws leaves the earlier figures
// in place.
void RecordStore::readBack()
{
    StoredCounters counters;
    Statement query = db_->prepare("SELECT name, value FROM counters");
    // Unknown names are passed over, and a counter without a row stays at 0.
    while (query.step()) {
        const std::string name = query.text(0);
        if (name == "lamp_ms_lifetime")
            counters.lampMsLifetime = query.integer(1);
        else if (name == "lamp_ms_current")
            counters.lampMsCurrent = query.integer(1);
        else if (name == "motor_steps")
            counters.motorSteps = query.integer(1);
    }
    const LampSettings lamp = lamp_settings(*db_);
    counters.ratedLampHours = lamp.rated_hours;
    counters.lampWarningHours = lamp.warning_hours;
    // The full count runs once per connection; after that writeHeld keeps the totals current.
    if (!totals_)
        readTotals();
    counters.totals = *totals_;
    stored_ = counters;
}

void RecordStore::readTotals()
{
    StoredTotals totals;
    // Grouping is by the computed columns, so 'power_loss' and 'interrupted' fall into one group.
    // For two rows of a group, one from 1000 to 4000 and one without an end, it gives a count of
    // 2, 1 timed and 3000 ms.
    Statement presentations = db_->prepare(
        "SELECT coalesce(language, 0), CASE outcome WHEN 'power_loss' THEN 'interrupted' ELSE outcome END, count(*), "
        "count(CASE WHEN ended_ms >= started_ms THEN 1 END), "
        "coalesce(sum(CASE WHEN ended_ms >= started_ms THEN ended_ms - started_ms END), 0) "
        "FROM presentations WHERE outcome IS NOT NULL "
        "GROUP BY 1, 2");
    while (presentations.step()) {
        totals.presentations[{static_cast<int>(presentations.integer(0)), presentations.text(1)}] +=
            presentations.integer(2);
        totals.timedPresentations += presentations.integer(3);
        totals.timedMs += presentations.integer(4);
    }
    // An aggregate without grouping yields one row even from an empty table; the maxima are then
    // NULL and the times stay unset.
    Statement latest = db_->prepare("SELECT max(started_ms), (SELECT max(at_ms) FROM faults), "
                                    "(SELECT coalesce(sum(presses), 0) FROM ignored_presses) FROM presentations");
    if (latest.step()) {
        if (!latest.isNull(0))
            totals.lastPresentationStartMs = latest.integer(0);
        if (!latest.isNull(1))
            totals.lastFaultMs = latest.integer(1);
        totals.ignoredPresses = latest.integer(2);
    }
    Statement faults = db_->prepare("SELECT source, code, count(*) FROM faults GROUP BY 1, 2");
    while (faults.step())
        totals.faults[{faults.text(0), static_cast<int>(faults.integer(1))}] += faults.integer(2);
    totals_ = std::move(totals);
}

// Each failure sets the next attempt, but only the first of a series is said; writeHeld clears the
// flag when a write succeeds.
void RecordStore::failed(const std::string& why)
{
    nextAttempt_ = clock_.now() + retryEvery_;
    if (failing_)
        return;
    failing_ = true;
    // Whole seconds, rounded down: 60000 ms is said as 60, 1500 ms as 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(retryEvery_).count();
    say_("the statistics database cannot be written (" + why +
         "); the show goes on, its records are held in "
         "memory and the database is tried again every " +
         std::to_string(seconds) + " s");
}

}  // namespace velmora::stats
