#pragma once
// Writes the console's records into the statistics database, and holds them
// in memory while the database cannot take them (locked by another program,
// corrupt, on a full or missing disk): the first failure is said once, a new
// attempt follows every `retryEvery` of the clock, and once the file is
// usable again everything held is written in one transaction.
//
// On its first successful write it closes the presentations that an earlier
// run left open as 'interrupted' (a crash, a kill or a power cut; their end
// is not known: ended_ms stays NULL).
//
// A corrupt database (not a database, or damaged) is moved aside as
// "<name>.corrupt-<local time>", with its write-ahead log, and a new one is
// started at once, held records and all; that happens once per store, and
// is said and counted. Another program's SQLite file is never moved: it is
// said and tried again, as a locked one.
//
// Not thread-safe: one thread uses it (the recorder's writer thread).

#include "core/clock.h"
#include "stats/database.h"
#include "stats/lamp_settings.h"
#include "stats/records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::stats {

// What the database holds of the presentations and faults, read in full
// once per connection and then kept up to date with each write of this
// store. Languages 1-4, 0 for none; outcomes as written ('power_loss'
// counts as 'interrupted').
struct StoredTotals {
    std::map<std::pair<int, std::string>, std::int64_t> presentations;
    // The presentations with a known end, and their time.
    std::int64_t timedPresentations = 0;
    std::int64_t timedMs = 0;
    std::optional<std::int64_t> lastPresentationStartMs;
    std::int64_t ignoredPresses = 0;
    std::map<std::pair<std::string, int>, std::int64_t> faults;  // (source, code)
    std::optional<std::int64_t> lastFaultMs;
};

// The counters and lamp settings as the database holds them after a write;
// the console adds what it has not yet written.
struct StoredCounters {
    std::int64_t lampMsLifetime = 0;
    std::int64_t lampMsCurrent = 0;
    std::int64_t motorSteps = 0;
    double ratedLampHours = default_rated_lamp_hours;
    double lampWarningHours = default_lamp_warning_hours;
    StoredTotals totals;
};

class RecordStore {
public:
    using Say = std::function<void(const std::string&)>;

    RecordStore(std::filesystem::path path, Clock& clock, Say say, Millis retryEvery = Millis(60'000),
                int busyTimeoutMs = 2000, std::function<std::int64_t()> unixTimeMs = {});

    void hold(Record record);
    // Writes what is held, when the database is open or an attempt is due.
    void write();

    bool usable() const { return db_.has_value() && !failing_; }
    std::size_t held() const { return held_.size(); }
    // As the database held them after the last successful write.
    const std::optional<StoredCounters>& stored() const { return stored_; }
    // Presentations closed as 'interrupted' by this store.
    std::int64_t interruptedClosed() const { return interruptedClosed_; }
    // Corrupt databases moved aside and started anew (0 or 1).
    std::int64_t corruptReplaced() const { return corruptReplaced_; }

private:
    // Opens the database when needed and writes what is held; the error
    // when either fails.
    std::optional<DatabaseError> tryWrite();
    void writeHeld();
    bool moveCorruptAside(const std::string& why);
    // A presentation's row, and its start as a check that the row is still
    // that presentation's (the file may have been replaced meanwhile).
    struct OpenRow {
        std::int64_t rowId = 0;
        std::int64_t startedMs = 0;
    };
    using OpenRows = std::map<PresentationId, OpenRow>;

    // What a transaction adds: kept apart until it has committed.
    struct Pending {
        OpenRows rows;
        StoredTotals added;
        std::optional<std::int64_t> runRow;
        std::optional<std::int64_t> showPeriodRow;
        std::optional<std::int64_t> runStartedMs;
        std::optional<std::int64_t> showRunningSinceMs;
    };

    std::int64_t closeWhatAnEarlierRunLeftOpen();
    void apply(const Record& record, Pending& pending);
    void applyRun(const Record& record, Pending& pending);
    void readBack();
    void readTotals();
    void failed(const std::string& why);

    std::filesystem::path path_;
    Clock& clock_;
    Say say_;
    Millis retryEvery_;
    int busyTimeoutMs_;

    std::optional<Database> db_;
    std::vector<Record> held_;
    // Rows of presentations written open, by the console's number.
    OpenRows openRows_;
    // This run's row and the open row of the show's current period.
    std::optional<std::int64_t> runRow_;
    std::optional<std::int64_t> showPeriodRow_;
    // As written: when this run started, and since when the show runs; a
    // database started anew gets them again.
    std::optional<std::int64_t> runStartedMs_;
    std::optional<std::int64_t> showRunningSinceMs_;
    // The totals of this connection's database, once read.
    std::optional<StoredTotals> totals_;
    std::function<std::int64_t()> unixTimeMs_;
    bool interruptedChecked_ = false;
    std::int64_t interruptedClosed_ = 0;
    std::int64_t corruptReplaced_ = 0;
    bool failing_ = false;
    bool attempted_ = false;
    Micros nextAttempt_{0};
    std::optional<StoredCounters> stored_;
};

}  // namespace velmora::stats
