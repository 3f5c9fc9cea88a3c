/*
 * Runs a show with a statistics recorder attached and lets tests see what it wrote. The recorder
 * writes on its own thread, while the tests read the same file through a second connection, so
 * presentations() waits for the writer before it queries. Lines the recorder says are collected
 * under saidMutex_.
 */
#include "stats/tests/recorder_fixture.h"

namespace velmora::testing {

RecorderTest::RecorderTest()
{
    // The console's port, counted as the program counts it.
    console.port = device::count_lamp_and_motor(console.port, counters, clock);
    attachRecorder();
}

RecorderTest::~RecorderTest()
{
    // Must go first: its say callback uses saidMutex_ and said_, which are declared after it and
    // would otherwise be destroyed before it.
    recorder.reset();
    reader_.reset();
}

void RecorderTest::attachRecorder(std::optional<std::filesystem::path> metricsFile)
{
    stats::RecorderSettings settings;
    settings.database = databasePath();
    settings.metricsFile = std::move(metricsFile);
    settings.version = "9.8.7";
    settings.unixTimeMs = [this] { return unixNowMs(); };
    settings.say = [this](const std::string& line) {
        std::lock_guard lock(saidMutex_);
        said_.push_back(line);
    };
    // Short, so that a test which holds the database locked does not wait long.
    settings.busyTimeoutMs = 50;
    // Read before the recorder exists, as the baseline for the steps it will see.
    stepsAtAttach = counters->motorSteps();
    recorder.emplace(clock, loop, console.show, counters, std::move(settings));
    // counter() does not wait by itself, so the writer must have finished its start before the
    // database is asked.
    recorder->waitUntilWritten();
    stepsInDatabaseAtAttach = recorder->databaseUsable() ? counter("motor_steps") : 0;
}

void RecorderTest::configureWithTracks(const ShowSettings& s)
{
    configure(s);
    // Fills all four languages, whatever number the settings ask for.
    for (int language = 1; language <= 4; ++language) {
        for (int row = 1; row <= s.slides; ++row)
            addTrack(row, language, 2.0);
        if (s.mode == 2 || s.mode == 3)
            addTrack(1, language, 20.0);
        // The first and last rows get no moment: with 4 slides, rows 2 and 3 get "6" and "9".
        if (s.mode == 3)
            for (int row = 2; row < s.slides; ++row)
                console.vars.trackTable.cell(row, language) = std::to_string(row * 3);
    }
}

stats::Database& RecorderTest::database()
{
    // Opened on first use and kept until forgetDatabase(), which also ends the life of the
    // returned reference.
    if (!reader_)
        reader_.emplace(stats::Database::open(databasePath(), stats::Database::Access::ReadWrite, 50));
    return *reader_;
}

std::vector<RecorderTest::Row> RecorderTest::presentations()
{
    writerIdle();
    std::vector<Row> rows;
    stats::Statement query = database().prepare(
        "SELECT started_ms, ended_ms, local_date, local_hour, mode, language, slides_shown, slides_in_drum, "
        "outcome FROM presentations ORDER BY id");
    while (query.step()) {
        Row row;
        row.startedMs = query.integer(0);
        row.ended = !query.isNull(1);
        row.endedMs = query.integer(1);
        row.localDate = query.text(2);
        row.localHour = static_cast<int>(query.integer(3));
        row.mode = query.text(4);
        // Left empty for a presentation without a language, rather than read as 0.
        if (!query.isNull(5))
            row.language = static_cast<int>(query.integer(5));
        row.slidesShown = static_cast<int>(query.integer(6));
        row.slidesInDrum = static_cast<int>(query.integer(7));
        row.outcome = query.text(8);
        rows.push_back(row);
    }
    return rows;
}

// Counts the rows in the database, so it waits and reads the whole table; endedSoFar() asks the
// recorder instead.
int RecorderTest::presentationsEnded()
{
    int ended = 0;
    for (const Row& row : presentations())
        ended += row.outcome.empty() ? 0 : 1;
    return ended;
}

void RecorderTest::clearPresentations()
{
    // Without this, a row still queued could be written after the DELETE.
    writerIdle();
    database().execute("DELETE FROM presentations");
}

// Gives -1 when there is no such row, to tell it from a counter at 0. Call writerIdle() first if
// recent deltas matter.
std::int64_t RecorderTest::counter(const std::string& name)
{
    stats::Statement query = database().prepare("SELECT value FROM counters WHERE name = ?");
    query.bind(1, name);
    return query.step() ? query.integer(0) : -1;
}

std::string RecorderTest::said() const
{
    std::lock_guard lock(saidMutex_);
    std::string all;
    for (const std::string& line : said_)
        all += line + "\n";
    return all;
}

int RecorderTest::saidContaining(const std::string& part) const
{
    std::lock_guard lock(saidMutex_);
    int count = 0;
    // Counts lines, so a part found twice in one line counts once.
    for (const std::string& line : said_)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace velmora::testing
