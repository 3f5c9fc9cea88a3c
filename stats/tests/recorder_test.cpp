// The console's statistics, recorded from a show on the simulated viewer in
// virtual time: one row per presentation with its outcome, the lamp and
// motor counters, a presentation interrupted, and a database that is locked,
// corrupt or another program's.

#include "stats/tests/recorder_fixture.h"

#include "stats/schema.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace velmora::testing {
namespace {

using device::HandButton;

// Plays one presentation per mode to its end and compares the row it leaves with the case. The end
// is awaited as endedSoFar() rising by one over a baseline taken just before the press, so earlier
// rounds cannot satisfy the wait.
TEST_F(RecorderTest, ACompletedPresentationInEachModeIsOneRow)
{
    struct Case {
        ShowSettings settings;
        HandButton button;
        const char* mode;
        std::optional<int> language;
        // Not simply the drum's slide count: mode 3 with 5 slides is expected to show 4, while
        // modes 1, 2 and 4 show as many as configured (3, 4 and 3).
        int slidesShown;
    };
    for (const Case& c :
         {Case{{.mode = 1, .slides = 3, .languages = 2, .viewTime = 0}, HandButton::Next, "A", 1, 3},
          Case{{.mode = 2, .slides = 4, .languages = 2}, HandButton::Language2, "B", 2, 4},
          Case{{.mode = 3, .slides = 5, .languages = 1}, HandButton::Next, "C", 1, 4},
          Case{{.mode = 4, .slides = 3, .changeInterval = 1}, HandButton::Next, "D", std::nullopt, 3}}) {
        SCOPED_TRACE(c.mode);
        configureWithTracks(c.settings);
        startShow();
        // Taken before the press, so the row's own start may come a little later. The check below,
        // 100 plus or minus 200, admits a difference from -100 to 300 ms.
        const std::int64_t startedMs = unixNowMs();
        const std::int64_t endedBefore = endedSoFar();
        press(c.button);
        ASSERT_TRUE(runUntil([&] { return endedSoFar() == endedBefore + 1; }));
        const std::vector<Row> rows = presentations();
        ASSERT_EQ(rows.size(), 1u);
        const Row& row = rows[0];
        EXPECT_EQ(row.outcome, "completed");
        EXPECT_EQ(row.mode, c.mode);
        EXPECT_EQ(row.language, c.language);
        EXPECT_EQ(row.slidesShown, c.slidesShown);
        EXPECT_EQ(row.slidesInDrum, c.settings.slides);
        EXPECT_NEAR(static_cast<double>(row.startedMs - startedMs), 100.0, 200.0);
        EXPECT_GT(row.endedMs, row.startedMs);
        const stats::LocalHour local = stats::local_hour(row.startedMs);
        EXPECT_EQ(row.localDate, local.date);
        EXPECT_EQ(row.localHour, local.hour);
        // Stops the show before the next round's settings go in. Clearing the rows afterwards is
        // what lets that round insist on exactly one row.
        click("Button6");
        run(Micros(1'000'000));
        clearPresentations();
    }
}

TEST_F(RecorderTest, StopShowAbandonsAndAnAudioFaultEndsThePresentation)
{
    configureWithTracks({.mode = 2, .slides = 4, .languages = 1});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 2; }));
    click("Button6");
    run(Micros(1'000'000));

    console.vars.trackTable.cell(1, 1) = "/tracks/missing.wav";
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 2; }));

    const std::vector<Row> rows = presentations();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].outcome, "abandoned");
    EXPECT_EQ(rows[0].slidesShown, 2);
    EXPECT_EQ(rows[1].outcome, "fault");
    EXPECT_EQ(rows[1].slidesShown, 0);  // the track failed before the drum stepped
    // The table must hold one row and no more: the first step() finds it, the last must find
    // nothing. Stopping the show by hand is therefore not recorded as a fault.
    stats::Statement faults = database().prepare("SELECT code, message FROM faults");
    ASSERT_TRUE(faults.step());
    EXPECT_EQ(faults.integer(0), audio.errorCode());
    EXPECT_EQ(faults.text(1), "Error loading music! Check the file");
    EXPECT_FALSE(faults.step());
}

// A crash, a kill or a power cut: nothing closes the row, and the next
// start finds it open.
TEST_F(RecorderTest, APresentationCutByACrashIsClosedAsInterruptedByTheNextStart)
{
    configureWithTracks({.mode = 4, .slides = 5, .changeInterval = 5});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 2; }));
    // The wait puts the row's start in the database before the recorder goes. Destroying the
    // recorder without calling engineStopped() stands for the crash; with that call the row would
    // be closed as abandoned, as the test of a normal end shows.
    recorder->waitUntilWritten();
    recorder.reset();
    ASSERT_EQ(presentations().size(), 1u);
    EXPECT_EQ(presentations()[0].outcome, "");

    attachRecorder();
    recorder->waitUntilWritten();
    const std::vector<Row> rows = presentations();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, "interrupted");
    // Closing a row as interrupted fills in the outcome but no end time, since nobody saw the
    // moment. Code that reads rows must not take an outcome to mean that there is an end.
    EXPECT_FALSE(rows[0].ended);
}

// A database of the consoles before schema 2, with a row cut by a power
// loss and one left open: kept, closed as interrupted, marked as ours.
TEST_F(RecorderTest, AFirstSchemaDatabaseIsUpgradedAndItsOpenRowInterrupted)
{
    recorder.reset();
    forgetDatabase();
    // The log and shared-memory files go with the database: SQLite would otherwise look at a
    // leftover "-wal" beside the new file of the same name.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(databasePath().string() + suffix);
    {
        // openAsIs() leaves the schema alone, where open() for writing would upgrade it. The first
        // schema step and user_version 1 make the old database, and the end of the block closes it
        // before the recorder attaches.
        stats::Database old = stats::Database::openAsIs(databasePath(), stats::Database::Access::ReadWrite);
        old.execute(stats::schema_steps[0]);
        old.execute("PRAGMA user_version = 1");
        old.execute("INSERT INTO presentations (started_ms, ended_ms, local_date, local_hour, mode, language, "
                    "slides_shown, slides_in_drum, outcome) VALUES "
                    "(1000, NULL, '2026-06-14', 23, 'A', 1, 4, 10, 'power_loss'), "
                    "(2000, NULL, '2026-06-15', 9, 'D', NULL, 2, 10, NULL)");
        old.execute("UPDATE counters SET value = 4321 WHERE name = 'motor_steps'");
        old.execute("INSERT INTO faults (at_ms, code, message) VALUES (500, 3, 'Error loading music!')");
    }
    attachRecorder();
    EXPECT_TRUE(recorder->databaseUsable());
    // The totals it reports are what the old rows hold: a power loss is an
    // interruption, a fault of the old schema was the audio library's.
    const std::optional<stats::RecordedFigures> totals = recorder->metrics().recorded;
    ASSERT_TRUE(totals);
    using Key = std::pair<std::string, std::string>;
    // Keys are the language as text and the outcome. The mode D row has a NULL language and is
    // counted under "none"; the stored 'power_loss' is counted as interrupted, which gives one for
    // each key.
    EXPECT_EQ(totals->presentations,
              (std::map<Key, std::int64_t>{{{"1", "interrupted"}, 1}, {{"none", "interrupted"}, 1}}));
    EXPECT_EQ(totals->motorSteps, 4321);
    EXPECT_EQ(totals->faults, (std::map<std::pair<std::string, int>, std::int64_t>{{{"audio", 3}, 1}}));
    EXPECT_EQ(totals->lastPresentationStartUnixSeconds, 2.0);
    const std::vector<Row> rows = presentations();
    ASSERT_EQ(rows.size(), 2u);
    // The row keeps its old word: the change to "interrupted" is made when totals are counted, not
    // in the table.
    EXPECT_EQ(rows[0].outcome, "power_loss");
    EXPECT_EQ(rows[1].outcome, "interrupted");
    EXPECT_EQ(counter("motor_steps"), 4321);
    stats::Statement marks = database().prepare("SELECT application_id, user_version FROM pragma_application_id, "
                                                "pragma_user_version");
    ASSERT_TRUE(marks.step());
    EXPECT_EQ(marks.integer(0), stats::application_id);
    EXPECT_EQ(marks.integer(1), stats::schema_version);
}

TEST_F(RecorderTest, TheConsoleEndingNormallyAbandonsThePresentationUnderWay)
{
    configureWithTracks({.mode = 4, .slides = 5, .changeInterval = 5});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
    recorder->engineStopped();
    recorder->waitUntilWritten();
    ASSERT_EQ(presentations().size(), 1u);
    EXPECT_EQ(presentations()[0].outcome, "abandoned");
}

TEST_F(RecorderTest, LampAndMotorCountersFollowThePortAndALampReplacedResetsOnlyTheCurrentLamp)
{
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startShow();
    // Taken after startShow(), so that steps made by starting do not count towards the 3 + 1
    // below.
    const std::int64_t stepsBefore = counters->motorSteps();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    recorder->waitUntilWritten();
    const std::int64_t firstLampMs = counters->lampMs(clock.now());
    EXPECT_GT(firstLampMs, 3 * 1600);  // three steps and their waits at least
    EXPECT_EQ(counter("lamp_ms_lifetime"), firstLampMs);
    EXPECT_EQ(counter("lamp_ms_current"), firstLampMs);
    EXPECT_EQ(counter("motor_steps"), counters->motorSteps());
    EXPECT_EQ(counters->motorSteps() - stepsBefore, 3 + 1);  // three slides, one return to zero

    // viewer_stats records a new lamp while the console runs.
    database().execute("UPDATE counters SET value = 0 WHERE name = 'lamp_ms_current'");
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 2; }));
    recorder->waitUntilWritten();
    const std::int64_t totalLampMs = counters->lampMs(clock.now());
    EXPECT_EQ(counter("lamp_ms_lifetime"), totalLampMs);
    // Holds because the recorder adds what has burnt since its last write. With, say, 6000 ms
    // after the first presentation and 12,000 after the second, the current lamp reads 6000;
    // writing its own total would put back 12,000 and undo the reset.
    EXPECT_EQ(counter("lamp_ms_current"), totalLampMs - firstLampMs);
}

// No presentation begins or ends here, so the growth must come from writes made while the lamp
// simply stays on. One falls due within the 61 s, and the bound of 59,000 ms leaves two seconds
// for where it falls.
TEST_F(RecorderTest, CountersAreWrittenWithinAMinuteWhileTheLampBurns)
{
    click("Button3");  // "Lamp on" by the operator
    run(Micros(1'000'000));
    writerIdle();
    const std::int64_t atSwitch = counter("lamp_ms_lifetime");
    run(Micros(61'000'000));
    writerIdle();
    EXPECT_GE(counter("lamp_ms_lifetime") - atSwitch, 59'000);
}

// One language is configured, so the third button asks for something not on offer. Both presses
// must count, and SUM lets them lie in one row or in several.
TEST_F(RecorderTest, ALanguageNobodyOffersIsCountedAsAnIgnoredPress)
{
    configureWithTracks({.mode = 1, .slides = 3, .languages = 1});
    startShow();
    viewer.press(HandButton::Language3, 450);
    run(Micros(1'000'000));
    viewer.press(HandButton::Language3, 150);
    run(Micros(1'000'000));
    recorder->waitUntilWritten();
    stats::Statement presses = database().prepare("SELECT SUM(presses) FROM ignored_presses");
    ASSERT_TRUE(presses.step());
    EXPECT_EQ(presses.integer(0), 2);
}

TEST_F(RecorderTest, TheLampWarningIsSaidOncePerStart)
{
    // Low enough for the first presentation to cross: three slides at this interval burn the lamp
    // for more than 4.8 s, as the counter test above checks. The second presentation starts past
    // the limit and must not repeat the warning.
    stats::set_lamp_settings(database(), 1000, 0.001);  // 3.6 s
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startShow();
    for (int presentation = 1; presentation <= 2; ++presentation) {
        press(HandButton::Next);
        ASSERT_TRUE(runUntil([&] { return endedSoFar() == presentation; }));
        recorder->waitUntilWritten();
        run(Micros(61'000'000));
        recorder->waitUntilWritten();
    }
    EXPECT_EQ(saidContaining("the lamp has burnt"), 1) << said();
}

TEST_F(RecorderTest, ALockedDatabaseNeverStopsTheShowAndGetsItsRecordsOnceFree)
{
    recorder.reset();
    stats::Database holder = stats::Database::open(databasePath(), stats::Database::Access::ReadWrite);
    holder.execute("BEGIN EXCLUSIVE");
    attachRecorder();

    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startShow();
    for (int presentation = 1; presentation <= 2; ++presentation) {
        press(HandButton::Next);
        // Three slides and the return to zero: four motor steps each.
        ASSERT_TRUE(runUntil([&] {
            // Progress is read from the port counters and the console, as the database cannot be
            // written now. The target is 4 steps after the first presentation and 8 after the
            // second, with the presentation also over.
            return counters->motorSteps() - stepsAtAttach >= 4 * presentation && !console.vars.presentationActive;
        }));
    }
    writerIdle();
    EXPECT_EQ(shown("Label19"), "Show running!");
    EXPECT_FALSE(recorder->databaseUsable());
    EXPECT_GT(recorder->recordsHeld(), 0u);
    EXPECT_EQ(saidContaining("cannot be written"), 1) << said();

    holder.execute("COMMIT");
    // The recorder tries again within a minute by itself; no press or new show is needed to bring
    // its records in.
    run(Micros(61'000'000));
    recorder->waitUntilWritten();
    EXPECT_TRUE(recorder->databaseUsable());
    EXPECT_EQ(recorder->recordsHeld(), 0u);
    EXPECT_EQ(presentations().size(), 2u);
    EXPECT_EQ(presentationsEnded(), 2);
    // Both sides are differences since the recorder attached, as neither counter need have been
    // zero then. Steps made under the lock must arrive in full, neither lost nor added twice.
    EXPECT_EQ(counter("motor_steps") - stepsInDatabaseAtAttach, counters->motorSteps() - stepsAtAttach);
    EXPECT_EQ(saidContaining("can be written again"), 1) << said();
}

// The console's runs and the spans in which the show served visitors: a
// normal end closes both; a run that ended unseen (a crash, a kill) is
// closed by the next start at the moment it was last seen, not as a clean
// end.
TEST_F(RecorderTest, RunsAndShowPeriodsTellACleanEndFromACrash)
{
    const Micros minute(60'000'000);
    const std::int64_t firstStart = unixNowMs();  // the fixture's recorder has just started
    startShow();
    run(2 * minute);
    const std::int64_t stopped = unixNowMs();
    click("Button6");  // "Stop show"
    run(minute);
    startShow();
    run(minute);
    const std::int64_t cleanEnd = unixNowMs();
    // Called with the show still running, so it has to close the second show period as well as the
    // run, both at cleanEnd.
    recorder->engineStopped();
    recorder.reset();

    attachRecorder();
    startShow();
    run(3 * minute + Micros(30'000'000));
    const std::int64_t killed = unixNowMs();
    recorder.reset();  // no normal end: as a kill

    attachRecorder();
    writerIdle();
    struct Run {
        std::int64_t startedMs, endedMs;
        bool ended, clean;
    };
    std::vector<Run> runs;
    stats::Statement runQuery = database().prepare("SELECT started_ms, ended_ms, clean FROM runs ORDER BY id");
    while (runQuery.step())
        runs.push_back({runQuery.integer(0), runQuery.integer(1), !runQuery.isNull(1), runQuery.integer(2) == 1});
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].startedMs, firstStart);
    EXPECT_TRUE(runs[0].ended && runs[0].clean);
    EXPECT_EQ(runs[0].endedMs, cleanEnd);
    EXPECT_TRUE(runs[1].ended);
    EXPECT_FALSE(runs[1].clean);
    // The next start cannot know when the run was killed and uses the last moment written, so the
    // end lies between killed - 60,000 and killed.
    EXPECT_LE(runs[1].endedMs, killed);
    EXPECT_GE(runs[1].endedMs, killed - 60'000);  // seen at least once a minute
    EXPECT_FALSE(runs[2].ended);

    std::vector<std::pair<std::int64_t, std::int64_t>> periods;
    // Leaves out periods still open. Three remain: two of the first run, on either side of the
    // stop, and the one of the killed run.
    stats::Statement periodQuery =
        database().prepare("SELECT started_ms, ended_ms FROM show_periods WHERE ended_ms IS NOT NULL ORDER BY id");
    while (periodQuery.step())
        periods.emplace_back(periodQuery.integer(0), periodQuery.integer(1));
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_NEAR(periods[0].second - periods[0].first, 2 * 60'000, 1000);
    EXPECT_EQ(periods[0].second, stopped);
    EXPECT_NEAR(periods[1].second - periods[1].first, 60'000, 1000);
    EXPECT_EQ(periods[1].second, cleanEnd);
    // A show cannot outlast its console, so the cut period is closed at the same moment as its
    // run.
    EXPECT_EQ(periods[2].second, runs[1].endedMs);
}

// A port that stops answering and a drum that never reaches its zero
// position are faults of their own source, in the database and the metrics.
TEST_F(RecorderTest, PortAndDrumFaultsAreRecordedWithTheirSource)
{
    // Two switches that the wrapped port looks at on each read, so the test can break and mend the
    // hardware without binding the port again.
    bool broken = false;
    bool zeroSensorDead = false;
    portBinder = [this, &broken, &zeroSensorDead](Clock& clock) {
        const device::PortLibrary memory = viewerPort();
        device::PortLibrary port = memory;
        port.readChecked = [memory, &broken, &zeroSensorDead, &clock](std::uint16_t address) {
            if (broken)
                return device::RegisterRead{std::nullopt, "the port does not answer"};
            if (zeroSensorDead) {
                // Moves virtual time on with each read, so that code polling the sensor gets
                // nearer to its time limit. The byte returned is the same whatever the address.
                clock.sleep(Micros(100));
                return device::RegisterRead{std::uint8_t(0x30), {}};
            }
            return memory.readRegister(address);
        };
        return port;
    };
    post([](console::Console& c) { c.viewer.bindPort(); });
    startShow();
    run(Micros(1'000'000));
    broken = true;
    run(Micros(2'000'000));
    EXPECT_EQ(recorder->metrics().portOk, false);
    broken = false;
    run(Micros(1'000'000));
    EXPECT_EQ(recorder->metrics().portOk, true);
    click("Button6");
    // Set after the show has stopped, so that the homing started by "Go home" is what meets the
    // dead sensor.
    zeroSensorDead = true;
    click("Button8");  // "Go home"
    writerIdle();

    std::vector<std::pair<std::string, std::int64_t>> faults;
    stats::Statement query = database().prepare("SELECT source, code FROM faults ORDER BY id");
    while (query.step())
        faults.emplace_back(query.text(0), query.integer(1));
    // The port was broken for two seconds of a running show, yet one row is expected, not one per
    // failed read.
    EXPECT_EQ(faults, (std::vector<std::pair<std::string, std::int64_t>>{{"port", 3}, {"drum", 1}}));
    const std::optional<stats::RecordedFigures> totals = recorder->metrics().recorded;
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->faults,
              (std::map<std::pair<std::string, int>, std::int64_t>{{{"port", 3}, 1}, {{"drum", 1}, 1}}));
    EXPECT_EQ(totals->lastFaultUnixSeconds, static_cast<double>(unixNowMs()) / 1000.0);
}

// Directory entries come in no specified order, so callers check the count before they take the
// first one.
std::vector<std::filesystem::path> moved_aside(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("statistics.db.corrupt-"))
            found.push_back(entry.path());
    return found;
}

// Binary mode keeps line endings from being translated, so contents compare byte for byte. A file
// that cannot be opened reads as an empty string.
std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Connections to the file have to be closed first, so callers make the recorder and the fixture
// let go of it. The temporary stream closes at the end of its statement, and the bytes are written
// when the function returns.
void replace_database(const std::filesystem::path& path, const std::string& bytes)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(RecorderTest, ACorruptDatabaseIsMovedAsideAtStartAndRecordingGoesOn)
{
    recorder.reset();
    forgetDatabase();
    const std::string garbage(8192, 'x');
    replace_database(databasePath(), garbage);
    attachRecorder();
    EXPECT_TRUE(recorder->databaseUsable());
    EXPECT_EQ(recorder->databasesReplaced(), 1);
    EXPECT_EQ(recorder->metrics().databasesReplaced, 1);
    const std::vector<std::filesystem::path> aside = moved_aside(folder.path());
    ASSERT_EQ(aside.size(), 1u);
    // The time is written with hyphens, which keeps the name valid on Windows, where a colon is
    // not allowed.
    EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                 std::regex(R"(statistics\.db\.corrupt-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d)")))
        << aside[0];
    EXPECT_EQ(file_bytes(aside[0]), garbage);  // kept for whoever wants to look
    EXPECT_EQ(saidContaining("is corrupt (") + saidContaining("it is moved aside as"), 2) << said();
    EXPECT_EQ(saidContaining("cannot be written"), 0) << said();

    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    recorder->waitUntilWritten();
    ASSERT_EQ(presentations().size(), 1u);
    EXPECT_EQ(presentations()[0].outcome, "completed");
    // The replacement database starts its counters at zero, so no earlier value has to be
    // subtracted as in the test of the locked one.
    EXPECT_EQ(counter("motor_steps"), counters->motorSteps() - stepsAtAttach);
}

// Once per start: a database that turns corrupt again is held off as a
// locked one is, and the operator hears why.
TEST_F(RecorderTest, ASecondCorruptDatabaseInOneRunIsNotMovedAside)
{
    recorder.reset();
    forgetDatabase();
    replace_database(databasePath(), std::string(8192, 'x'));
    attachRecorder();
    ASSERT_EQ(recorder->databasesReplaced(), 1);

    // A lock makes the writer let go of the new file, which then breaks too.
    {
        stats::Database holder = stats::Database::open(databasePath(), stats::Database::Access::ReadWrite);
        holder.execute("BEGIN EXCLUSIVE");
        click("Button3");  // the lamp on: a write
        run(Micros(1'000'000));
        recorder->waitUntilWritten();
        ASSERT_FALSE(recorder->databaseUsable());
        // No virtual time passes between this and the exchange of the file below, so the next
        // timed attempt to open it meets the second garbage.
        holder.execute("ROLLBACK");
    }
    forgetDatabase();
    // A different letter from the first garbage, so the file left in place cannot be mistaken for
    // the one moved aside.
    replace_database(databasePath(), std::string(8192, 'y'));
    run(Micros(61'000'000));
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    recorder->waitUntilWritten();
    EXPECT_EQ(shown("Label19"), "Show running!");
    EXPECT_FALSE(recorder->databaseUsable());
    EXPECT_EQ(recorder->databasesReplaced(), 1);
    EXPECT_EQ(moved_aside(folder.path()).size(), 1u);
    EXPECT_EQ(file_bytes(databasePath()), std::string(8192, 'y'));
    EXPECT_EQ(saidContaining("is corrupt ("), 1) << said();
}

TEST_F(RecorderTest, AnotherProgramsSqliteFileIsNeitherChangedNorMovedAside)
{
    recorder.reset();
    forgetDatabase();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(databasePath().string() + suffix);
    // The connection is a temporary that closes at the end of the statement, so the file is
    // complete before its bytes are read. openAsIs() adds none of our marks, which makes the file
    // a foreign one.
    stats::Database::openAsIs(databasePath(), stats::Database::Access::ReadWrite)
        .execute("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
    const std::string before = file_bytes(databasePath());
    attachRecorder();
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    run(Micros(61'000'000));  // a new attempt
    recorder->waitUntilWritten();
    EXPECT_EQ(shown("Label19"), "Show running!");
    EXPECT_FALSE(recorder->databaseUsable());
    EXPECT_EQ(recorder->databasesReplaced(), 0);
    EXPECT_TRUE(moved_aside(folder.path()).empty());
    EXPECT_EQ(saidContaining("is not a statistics database (another program's SQLite file)"), 1) << said();
    // The bytes are compared after the recorder is gone, so that a write made while closing would
    // show as well.
    recorder.reset();
    EXPECT_EQ(file_bytes(databasePath()), before);
}

}  // namespace
}  // namespace velmora::testing
