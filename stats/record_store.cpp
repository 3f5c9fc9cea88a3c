#include "stats/record_store.h"

#include <sqlite3.h>

#include <chrono>
#include <type_traits>
#include <utility>

namespace velmora::stats {

namespace {

void bind_language(Statement& statement, int index, const std::optional<int>& language)
{
    if (language)
        statement.bind(index, static_cast<std::int64_t>(*language));
    else
        statement.bindNull(index);
}

}  // namespace

RecordStore::RecordStore(std::filesystem::path path, Clock& clock, Say say, Millis retryEvery, int busyTimeoutMs)
    : path_(std::move(path)),
      clock_(clock),
      say_(std::move(say)),
      retryEvery_(retryEvery),
      busyTimeoutMs_(busyTimeoutMs)
{
}

void RecordStore::hold(Record record)
{
    // Counter deltas held in a row add up to one.
    if (auto* deltas = std::get_if<CounterDeltas>(&record); deltas && !held_.empty()) {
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
    if (!db_) {
        if (attempted_ && clock_.now() < nextAttempt_)
            return;
        attempted_ = true;
        try {
            db_.emplace(Database::open(path_, Database::Access::ReadWrite, busyTimeoutMs_));
        } catch (const DatabaseError& error) {
            failed(error.what());
            return;
        }
    }
    writeHeld();
}

void RecordStore::writeHeld()
{
    try {
        OpenRows rows = openRows_;
        std::int64_t closedByPowerLoss = 0;
        in_transaction(*db_, [&] {
            if (!powerLossChecked_) {
                db_->execute("UPDATE presentations SET outcome = 'power_loss' WHERE outcome IS NULL");
                closedByPowerLoss = sqlite3_changes(db_->handle());
            }
            for (const Record& record : held_)
                apply(record, rows);
        });
        openRows_ = std::move(rows);
        powerLossesClosed_ += closedByPowerLoss;
        powerLossChecked_ = true;
        const std::size_t written = held_.size();
        for (const Record& record : held_)
            if (const auto* deltas = std::get_if<CounterDeltas>(&record)) {
                written_.lampMs += deltas->lampMs;
                written_.motorSteps += deltas->motorSteps;
            }
        held_.clear();
        readBack();
        if (failing_) {
            failing_ = false;
            say_("the statistics database can be written again; " + std::to_string(written) +
                 " records held in memory meanwhile are written");
        }
    } catch (const DatabaseError& error) {
        db_.reset();  // a new connection next time: the file may have been replaced
        failed(error.what());
    }
}

void RecordStore::apply(const Record& record, OpenRows& rows)
{
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, PresentationOpened>) {
                Statement insert = db_->prepare(
                    "INSERT INTO presentations (started_ms, local_date, local_hour, mode, language, slides_in_drum) "
                    "VALUES (?, ?, ?, ?, ?, ?)");
                insert.bind(1, r.startedMs).bind(2, r.localDate).bind(3, static_cast<std::int64_t>(r.localHour));
                insert.bind(4, std::string_view(&r.mode, 1));
                bind_language(insert, 5, r.language);
                insert.bind(6, static_cast<std::int64_t>(r.slidesInDrum));
                insert.step();
                rows[r.id] = OpenRow{db_->last_insert_id(), r.startedMs};
            } else if constexpr (std::is_same_v<T, PresentationClosed>) {
                const auto row = rows.find(r.id);
                if (row == rows.end())
                    return;  // its start was never recorded
                Statement update =
                    db_->prepare("UPDATE presentations SET ended_ms = ?, outcome = ?, language = ?, slides_shown = ? "
                                 "WHERE id = ? AND started_ms = ? AND outcome IS NULL");
                update.bind(1, r.endedMs).bind(2, r.outcome);
                bind_language(update, 3, r.language);
                update.bind(4, static_cast<std::int64_t>(r.slidesShown)).bind(5, row->second.rowId);
                update.bind(6, row->second.startedMs);
                update.step();
                rows.erase(row);
            } else if constexpr (std::is_same_v<T, PressIgnored>) {
                Statement upsert =
                    db_->prepare("INSERT INTO ignored_presses (local_date, local_hour, presses) VALUES (?, ?, 1) "
                                 "ON CONFLICT (local_date, local_hour) DO UPDATE SET presses = presses + 1");
                upsert.bind(1, r.localDate).bind(2, static_cast<std::int64_t>(r.localHour));
                upsert.step();
            } else if constexpr (std::is_same_v<T, FaultMet>) {
                Statement insert = db_->prepare("INSERT INTO faults (at_ms, code, message) VALUES (?, ?, ?)");
                insert.bind(1, r.atMs).bind(2, static_cast<std::int64_t>(r.code)).bind(3, r.message);
                insert.step();
            } else {
                static_assert(std::is_same_v<T, CounterDeltas>);
                Statement add = db_->prepare("UPDATE counters SET value = value + ? WHERE name = ?");
                for (const auto& [name, delta] :
                     {std::pair<std::string_view, std::int64_t>{"lamp_ms_lifetime", r.lampMs},
                      {"lamp_ms_current", r.lampMs},
                      {"motor_steps", r.motorSteps}}) {
                    if (delta == 0)
                        continue;
                    add.reset();
                    add.bind(1, delta).bind(2, name);
                    add.step();
                }
            }
        },
        record);
}

void RecordStore::readBack()
{
    StoredCounters counters;
    Statement query = db_->prepare("SELECT name, value FROM counters");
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
    counters.lampMsWritten = written_.lampMs;
    counters.motorStepsWritten = written_.motorSteps;
    stored_ = counters;
}

void RecordStore::failed(const std::string& why)
{
    nextAttempt_ = clock_.now() + retryEvery_;
    if (failing_)
        return;
    failing_ = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(retryEvery_).count();
    say_("the statistics database cannot be written (" + why +
         "); the show goes on, its records are held in "
         "memory and the database is tried again every " +
         std::to_string(seconds) + " s");
}

}  // namespace velmora::stats
