#pragma once
// A show in virtual time with the statistics recorder attached: the port
// counted as the console counts it, the database in a temporary folder,
// wall-clock time derived from the virtual clock, and the terminal's lines
// kept for the test.

#include "show/tests/show_fixture.h"
#include "stats/database.h"
#include "stats/lamp_settings.h"
#include "stats/local_time.h"
#include "stats/recorder.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

class RecorderTest : public ShowTest {
protected:
    // 2026-06-15 10:00 UTC when the virtual clock started.
    static constexpr std::int64_t kEpochMs = 1'781'517'600'000;

    struct Row {
        std::int64_t startedMs = 0;
        bool ended = false;
        std::int64_t endedMs = 0;
        std::string localDate;
        int localHour = 0;
        std::string mode;
        std::optional<int> language;
        int slidesShown = 0;
        int slidesInDrum = 0;
        std::string outcome;  // empty while open
    };

    RecorderTest();
    ~RecorderTest() override;

    std::filesystem::path databasePath() const { return folder.path() / "statistics.db"; }
    void attachRecorder(std::optional<std::filesystem::path> metricsFile = std::nullopt);
    std::int64_t unixNowMs() const { return kEpochMs + clock.nowMs(); }
    // The settings of a mode with tracks for every slide and language, and
    // mode C's moments.
    void configureWithTracks(const ShowSettings& settings);

    // A second connection to the database, as viewer_stats would have.
    stats::Database& database();
    // The next database() opens the file anew (it was replaced).
    void forgetDatabase() { reader_.reset(); }
    std::vector<Row> presentations();
    int presentationsEnded();
    void clearPresentations();
    std::int64_t counter(const std::string& name);
    // The writer thread has handled what it was given.
    void writerIdle()
    {
        if (recorder)
            recorder->waitUntilWritten();
    }
    // Presentations ended while the recorder watched: cheap enough to ask
    // after every step of the loop.
    std::int64_t endedSoFar() const { return recorder->presentationsEnded(); }

    std::string said() const;
    int saidContaining(const std::string& part) const;

    std::shared_ptr<device::LampMotorCounters> counters = std::make_shared<device::LampMotorCounters>();
    std::optional<stats::Recorder> recorder;
    std::int64_t stepsAtAttach = 0;
    std::int64_t stepsInDatabaseAtAttach = 0;

private:
    std::optional<stats::Database> reader_;
    mutable std::mutex saidMutex_;
    std::vector<std::string> said_;
};

}  // namespace velmora::testing
