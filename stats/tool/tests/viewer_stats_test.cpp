#include "stats/tool/viewer_stats.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "device/tests/temp_folder.h"
#include "stats/local_time.h"
#include "stats/report.h"
#include "stats/tests/fixture_database.h"
#include "stats/tool/chart.h"
#include "stats/tool/csv_export.h"

namespace velmora::stats::tool {
namespace {

using namespace std::chrono;
using testing::hand_counted::CountedTotals;

constexpr std::int64_t hour_ms = 3'600'000;
constexpr std::int64_t now_ms = 1'797'400'000'000;

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Result {
    int exit_code;
    std::string out;
    std::string err;
};

// The lines of a span's figures as the report prints them, from the figures
// counted by hand; `mean` is their mean duration as the report words it.
std::string outcome_lines(const CountedTotals& counted, const std::string& mean)
{
    const OutcomeCounts& all = counted.all;
    return "  Presentations started             " + std::to_string(all.started) + "\n" +
           "    completed                       " + std::to_string(all.completed) + "\n" +
           "    abandoned                       " + std::to_string(all.abandoned) + "\n" +
           "    halted by a fault               " + std::to_string(all.fault) + "\n" +
           "    interrupted                     " + std::to_string(all.interrupted) + "\n" +
           (all.power_loss > 0 ? "    cut by a power loss             " + std::to_string(all.power_loss) + "\n" : "") +
           "    not ended yet                   " + std::to_string(all.unfinished) + "\n" +
           "  Mean duration                     " + mean + "\n" + "  Ignored presses                   " +
           std::to_string(counted.ignored_presses) + "\n";
}

class ViewerStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Database db = Database::open(database, Database::Access::ReadWrite);
        testing::hand_counted::write(db);
        // A lamp past its warning, the drum's steps and a fault an hour ago.
        testing::add_to_counter(db, "lamp_ms_current", 950 * hour_ms);
        testing::add_to_counter(db, "lamp_ms_lifetime", 2950 * hour_ms);
        testing::add_to_counter(db, "motor_steps", 4321);
        testing::add_fault(db, now_ms - hour_ms, 7, "Error loading the track");
        // The console ran from 11:00 to 14:00 local time the day before, the
        // show from 12:00 to 13:00, and it crashed.
        const std::int64_t dayBefore = *local_day_start_ms(2026, 12, 15);
        db.execute("INSERT INTO runs (id, started_ms, seen_ms, ended_ms, clean) VALUES (1, " +
                   std::to_string(dayBefore + 11 * hour_ms) + ", " + std::to_string(dayBefore + 14 * hour_ms) + ", " +
                   std::to_string(dayBefore + 14 * hour_ms) + ", 0)");
        db.execute("INSERT INTO show_periods (run_id, started_ms, ended_ms) VALUES (1, " +
                   std::to_string(dayBefore + 12 * hour_ms) + ", " + std::to_string(dayBefore + 13 * hour_ms) + ")");
    }

    Result run(std::vector<std::string> args)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int code = run_viewer_stats(args, out, err, environment);
        return {code, out.str(), err.str()};
    }

    Result run_on_database(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--db", database.string()});
        return run(std::move(args));
    }

    std::int64_t counter(const std::string& name)
    {
        Database db = Database::open(database, Database::Access::ReadOnly);
        Statement query = db.prepare("SELECT value FROM counters WHERE name = ?");
        query.bind(1, name);
        return query.step() ? query.integer(0) : -1;
    }

    device::testing::TempFolder folder;
    std::filesystem::path database = folder.path() / "statistics.db";
    Environment environment{now_ms, testing::hand_counted::today,
                            [](std::int64_t ms) { return "at " + std::to_string(ms); }, std::nullopt, std::nullopt};
};

TEST_F(ViewerStatsTest, ReportShowsTodayTheWeekTheLampAndTheFaults)
{
    using namespace testing::hand_counted;
    const Result result = run_on_database({});
    EXPECT_EQ(result.exit_code, exit_ok) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& text = result.out;
    const std::string expected[] = {
        "Today, 2026-12-16\n" + outcome_lines(totals_of_today, "2 min 20 s"),                         // 140 s
        "Last 7 days, 2026-12-10 to 2026-12-16\n" + outcome_lines(totals_of_the_week, "2 min 29 s"),  // 148.6 s
        // Today's and the week's one presentation without a sound track.
        "    no track            1          1          0        0            0          0\n",
        // The busiest hour, today's and the week's, has the full bar; today's first hour 1/3 of it.
        "    09:00  ######################################## 3\n",
        "    00:00  #############                            1\n",
        "  Current lamp                      950.0 h of 1000 h rated, 50.0 h left\n",
        "  WARNING: the current lamp has burnt 950.0 h, past the warning at 900 h.\n",
        "  Drum steps                        4321\n",
        "  at 1797396400000  audio code 7  Error loading the track\n",
        "  2026-12-15     1.0      3.0",
        "  2026-12-16     0.0      0.0              ",
    };
    for (const std::string& line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n--- in ---\n" << text;
}

TEST_F(ViewerStatsTest, ChosenDaysReplaceTodayAndTheWeek)
{
    const Result result = run_on_database({"--from", "2026-12-09", "--to=2026-12-09"});
    EXPECT_EQ(result.exit_code, exit_ok) << result.err;
    const std::string expected = "Chosen days, 2026-12-09\n" +
                                 outcome_lines(testing::hand_counted::totals_of_the_day_before_the_week, "1 min 40 s");
    EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n--- in ---\n" << result.out;
    EXPECT_EQ(result.out.find("Today"), std::string::npos);
}

TEST_F(ViewerStatsTest, CsvHasOneRowPerDateHourAndLanguage)
{
    const std::filesystem::path csv = folder.path() / "week.csv";
    const Result result = run_on_database({"--from", "2026-12-09", "--csv", csv.string()});
    ASSERT_EQ(result.exit_code, exit_ok) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        read_file(csv),
        "date,hour,language,started,completed,abandoned,fault,interrupted,power_loss,unfinished,mean_duration_s\r\n"
        "2026-12-09,23,1,1,1,0,0,0,0,0,100.0\r\n"
        "2026-12-10,12,4,1,1,0,0,0,0,0,200.0\r\n"
        "2026-12-15,23,3,1,0,0,0,0,1,0,\r\n"
        "2026-12-16,0,3,1,1,0,0,0,0,0,120.0\r\n"
        "2026-12-16,9,1,2,2,0,0,0,0,0,270.0\r\n"
        "2026-12-16,9,2,1,0,1,0,0,0,0,60.0\r\n"
        "2026-12-16,10,none,1,1,0,0,0,0,0,90.0\r\n"
        "2026-12-16,10,2,1,0,0,1,0,0,0,30.0\r\n"
        "2026-12-16,23,1,1,0,0,0,0,0,1,\r\n");
}

TEST_F(ViewerStatsTest, CsvToStandardOutputCoversTheLastSevenDaysByDefault)
{
    const Result result = run_on_database({"--csv", "-"});
    ASSERT_EQ(result.exit_code, exit_ok) << result.err;
    EXPECT_EQ(result.out.find("2026-12-09"), std::string::npos);
    EXPECT_NE(result.out.find("2026-12-10,12,4,1,1,0,0,0,0,0,200.0\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("2026-12-15,23,3,1,0,0,0,0,1,0,\r\n"), std::string::npos);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2026-12-16", "2026-12-16"},         {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(csv_field(text), expected);
}

// The number of pixels of exactly `rgb`.
int pixels_of(const QImage& image, std::uint32_t rgb)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) == rgb)
                ++count;
    return count;
}

TEST_F(ViewerStatsTest, ChartHasItsSizeAndBarsWhereThereArePresentations)
{
    const std::filesystem::path png = folder.path() / "today.png";
    const Result result = run_on_database({"--from", "2026-12-16", "--chart", png.string()});
    ASSERT_EQ(result.exit_code, exit_ok) << result.err;

    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png.string()), "PNG"));
    EXPECT_EQ(image.width(), chart_width);
    EXPECT_EQ(image.height(), chart_height);
    EXPECT_GT(image.width() * image.height() - pixels_of(image, 0xFFFFFF), 10000);  // not blank

    const HourByLanguage& counts = testing::hand_counted::today_started_by_hour_and_language;
    {
        Database db = Database::open(database, Database::Access::ReadOnly);
        EXPECT_EQ(started_by_hour_and_language(hourly_rows(db, {"2026-12-16", "2026-12-16"})), counts);
    }
    const ChartLayout layout = chart_layout(counts);
    EXPECT_EQ(layout.first_hour, 0);  // no hour before today's first, 00:00
    EXPECT_EQ(layout.last_hour, 23);
    const int just_above_axis = layout.plot_bottom - 4;
    const auto colour_at = [&](int hour) {
        return image.pixel(static_cast<int>(layout.hourCenterX(hour)), just_above_axis) & 0xFFFFFFu;
    };
    EXPECT_EQ(colour_at(0), language_colour(3));
    EXPECT_EQ(colour_at(9), language_colour(1));
    EXPECT_EQ(colour_at(10), language_colour(2));
    EXPECT_EQ(colour_at(23), language_colour(1));
    EXPECT_EQ(colour_at(12), 0xFFFFFFu);                       // an hour without presentations
    EXPECT_EQ(pixels_of(image, language_colour(4)), 20 * 20);  // not today: only its legend's square
}

// The hours shown: one before the first with presentations and one after the
// last, within the day, widened to at least 8 hours; the whole day when none.
TEST(ChartLayoutHours, AnHourEitherSideAndAtLeastEight)
{
    const struct {
        std::vector<int> hours;
        int first;
        int last;
    } cases[] = {
        {{9, 10, 23}, 8, 23}, {{0}, 0, 7}, {{23}, 16, 23}, {{12}, 9, 16}, {{}, 0, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("shown " + std::to_string(c.first) + " to " + std::to_string(c.last));
        HourByLanguage counts{};
        for (const int hour : c.hours)
            counts[static_cast<std::size_t>(hour)][1] = 1;
        const ChartLayout layout = chart_layout(counts);
        EXPECT_EQ(layout.first_hour, c.first);
        EXPECT_EQ(layout.last_hour, c.last);
    }
}

TEST_F(ViewerStatsTest, ChartOfDaysWithoutPresentationsHasAxesAndNoBars)
{
    const std::filesystem::path png = folder.path() / "empty.png";
    ASSERT_EQ(run_on_database({"--from", "2025-01-01", "--to", "2025-01-31", "--chart", png.string()}).exit_code,
              exit_ok);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png.string()), "PNG"));
    EXPECT_EQ(image.size(), QSize(chart_width, chart_height));
    EXPECT_GT(image.width() * image.height() - pixels_of(image, 0xFFFFFF), 1000);
    EXPECT_EQ(pixels_of(image, language_colour(1)), 20 * 20);
}

TEST_F(ViewerStatsTest, LampReplacedResetsOnlyTheCurrentLampAndLogsTheOldTime)
{
    const Result result = run_on_database({"lamp-replaced"});
    EXPECT_EQ(result.exit_code, exit_ok) << result.err;
    EXPECT_NE(result.out.find("The old lamp burnt 950.0 h"), std::string::npos) << result.out;
    EXPECT_EQ(counter("lamp_ms_current"), 0);
    EXPECT_EQ(counter("lamp_ms_lifetime"), 2950 * hour_ms);
    EXPECT_EQ(counter("motor_steps"), 4321);

    Database db = Database::open(database, Database::Access::ReadOnly);
    Statement log = db.prepare("SELECT at_ms, old_lamp_ms FROM lamp_changes");
    ASSERT_TRUE(log.step());
    EXPECT_EQ(log.integer(0), now_ms);
    EXPECT_EQ(log.integer(1), 950 * hour_ms);
}

TEST_F(ViewerStatsTest, LampSettingsAreStoredAndABadPairChangesNothing)
{
    Result result = run_on_database({"lamp-settings", "--rated", "2000", "--warning", "1800.5"});
    EXPECT_EQ(result.exit_code, exit_ok) << result.err;
    EXPECT_EQ(result.out, "Lamp: rated life 2000 h, warning at 1800.5 h.\n");

    result = run_on_database({"lamp-settings", "--rated", "1500"});  // the warning kept: 1800.5 > 1500
    EXPECT_EQ(result.exit_code, exit_usage);
    EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << result.err;

    Database db = Database::open(database, Database::Access::ReadOnly);
    const LampSettings settings = lamp_settings(db);
    EXPECT_EQ(settings.rated_hours, 2000.0);
    EXPECT_EQ(settings.warning_hours, 1800.5);
    EXPECT_NE(run_on_database({}).out.find("950.0 h of 2000 h rated, 1050.0 h left"), std::string::npos);
}

TEST_F(ViewerStatsTest, AnUnusableLampSettingIsNamedAndTheReportUsesTheDefault)
{
    {
        Database db = Database::open(database, Database::Access::ReadWrite);
        db.execute("INSERT INTO settings (name, value) VALUES ('rated_lamp_hours', 'lots')");
    }
    const Result result = run_on_database({});
    EXPECT_EQ(result.exit_code, exit_ok);
    EXPECT_EQ(result.err, "viewer_stats: setting rated_lamp_hours = 'lots' is not a positive number of hours; "
                          "using the default 1000\n");
    EXPECT_NE(result.out.find("950.0 h of 1000 h rated"), std::string::npos);
}

TEST_F(ViewerStatsTest, BadInputGetsAClearMessageAndItsExitCode)
{
    std::filesystem::create_directories(folder.path() / "a folder");
    std::ofstream(folder.path() / "a folder" / "kept.txt") << "kept";
    std::ofstream(folder.path() / "garbage.db") << std::string(4096, 'x');
    const std::string folder_name = (folder.path() / "a folder").string();
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {{"--from", "2026-02-30"}, exit_usage, "--from wants a date as YYYY-MM-DD, not \"2026-02-30\""},
        {{"--to", "yesterday"}, exit_usage, "--to wants a date"},
        {{"--from", "2026-12-10", "--to", "2026-12-01"}, exit_usage, "--from 2026-12-10 comes after --to 2026-12-01"},
        {{"--from", "2027-01-01"}, exit_usage, "--from 2027-01-01 comes after today, 2026-12-16"},
        {{"--from", "2027-01-01", "--csv", "-"}, exit_usage, "comes after today"},
        {{"--colour"}, exit_usage, "unknown option \"--colour\""},
        {{"lamp-replacd"}, exit_usage, "unknown command \"lamp-replacd\""},
        {{"--csv"}, exit_usage, "--csv needs a value"},
        {{"lamp-replaced", "--csv", "x.csv"}, exit_usage, "belong to the report"},
        {{"lamp-settings"}, exit_usage, "give --rated HOURS"},
        {{"lamp-settings", "--rated", "-3"}, exit_usage, "positive number of hours"},
        {{"--help=yes"}, exit_usage, "--help takes no value"},
        {{"--csv", database.string()}, exit_usage, "is the statistics database; choose another file"},
        {{"--chart", database.string()}, exit_usage, "is the statistics database"},
        {{"--csv", "same.out", "--chart", "same.out"}, exit_usage, "--csv and --chart name the same file"},
        {{"--csv", "same.out", "--days-csv", "same.out"}, exit_usage, "--csv and --days-csv name the same file"},
        {{"--days-csv", database.string()}, exit_usage, "is the statistics database"},
        {{"--csv", "-", "--days-csv", "-"}, exit_usage, "cannot both write to standard output"},
        {{"--days-csv="}, exit_usage, "--days-csv needs a file name"},
        {{"--opening-hours="}, exit_usage, "--opening-hours needs a file name"},
        {{"lamp-replaced", "--opening-hours", "x.ini"}, exit_usage, "belong to the report"},
        {{"--days-csv", folder_name}, exit_write_failed, "(it is a folder); any file there is unchanged"},
        {{"backup"}, exit_usage, "backup needs the file to copy the database to"},
        {{"backup", "--csv"}, exit_usage, "backup needs the file to copy the database to, not \"--csv\""},
        {{"backup", database.string()}, exit_usage, "is the statistics database; choose another file"},
        {{"backup", folder_name}, exit_write_failed, "(it is a folder); any file there is unchanged"},
        {{"check", "--from", "2026-12-01"}, exit_usage, "belong to the report"},
        {{"check", "backup", "x.db"}, exit_usage, "one command at a time"},
        {{"--csv", folder_name}, exit_write_failed, "(it is a folder); any file there is unchanged"},
        {{"--chart", (folder.path() / "no such folder" / "c.png").string()}, exit_write_failed, "(no folder "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Result result = run_on_database(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(read_file(folder.path() / "a folder" / "kept.txt"), "kept");
    EXPECT_EQ(counter("lamp_ms_current"), 950 * hour_ms);
}

TEST_F(ViewerStatsTest, AMissingOrUnreadableDatabaseIsExitThreeAndIsNotMade)
{
    const struct {
        std::filesystem::path database;
        const char* message;
    } cases[] = {
        {folder.path() / "missing.db", "no statistics database at "},
        {folder.path(), "is a folder, not a statistics database"},
        {folder.path() / "garbage.db", "garbage.db: statistics database: file is not a database"},
    };
    std::ofstream(folder.path() / "garbage.db") << std::string(4096, 'x');
    for (const auto& c : cases) {
        for (const char* command : {"", "lamp-replaced"}) {
            SCOPED_TRACE(c.database.string() + " " + command);
            std::vector<std::string> args = {"--db", c.database.string()};
            if (*command != '\0')
                args.push_back(command);
            const Result result = run(args);
            EXPECT_EQ(result.exit_code, exit_no_database);
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        }
    }
    // An empty file opens as an empty SQLite database, without the tables.
    std::ofstream(folder.path() / "empty.db").close();
    const Result empty = run({"--db", (folder.path() / "empty.db").string()});
    EXPECT_EQ(empty.exit_code, exit_no_database);
    EXPECT_NE(empty.err.find("empty.db: statistics database: no such table"), std::string::npos) << empty.err;

    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.db"));
    EXPECT_EQ(read_file(folder.path() / "garbage.db"), std::string(4096, 'x'));
}

// Another program's SQLite file given by mistake: every command refuses it
// and leaves it byte for byte as it was.
TEST_F(ViewerStatsTest, AnotherProgramsSqliteFileIsRefusedByEveryCommandAndLeftAsItIs)
{
    const std::filesystem::path other = folder.path() / "other.db";
    Database::openAsIs(other, Database::Access::ReadWrite)
        .execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES (1, 'mine')");
    const std::string before = read_file(other);
    const std::filesystem::path copy = folder.path() / "copy.db";
    const std::vector<std::string> commands[] = {
        {}, {"--csv", "-"}, {"lamp-replaced"}, {"lamp-settings", "--rated", "2000"}, {"backup", copy.string()},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.empty() ? "report" : command.front());
        std::vector<std::string> args = {"--db", other.string()};
        args.insert(args.end(), command.begin(), command.end());
        const Result result = run(args);
        EXPECT_EQ(result.exit_code, exit_no_database);
        EXPECT_NE(result.err.find("is not a statistics database (another program's SQLite file); it is left as it is"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
    const Result checked = run({"--db", other.string(), "check"});
    EXPECT_EQ(checked.exit_code, exit_no_database);
    EXPECT_NE(checked.out.find("made by        another program (application id 0x00000000)"), std::string::npos)
        << checked.out;
    EXPECT_EQ(read_file(other), before);
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// A copy of one moment while the console writes: what is committed, not
// what is under way.
TEST_F(ViewerStatsTest, BackupCopiesTheDatabaseWhileAnotherProgramWrites)
{
    Database console = Database::open(database, Database::Access::ReadWrite);
    console.execute("BEGIN IMMEDIATE");
    console.execute("UPDATE counters SET value = 1 WHERE name = 'motor_steps'");
    const std::filesystem::path copy = folder.path() / "copy of statistics.db";
    const Result result = run_on_database({"backup", copy.string()});
    console.execute("COMMIT");
    ASSERT_EQ(result.exit_code, exit_ok) << result.err;
    EXPECT_EQ(result.out.rfind("Copied " + database.string() + " to " + copy.string() + " (", 0), 0u) << result.out;

    const Result report = run({"--db", copy.string()});
    EXPECT_EQ(report.exit_code, exit_ok) << report.err;
    EXPECT_NE(report.out.find("  Drum steps                        4321\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find(outcome_lines(testing::hand_counted::totals_of_the_week, "2 min 29 s")),
              std::string::npos)
        << report.out;
    EXPECT_EQ(run({"--db", copy.string(), "check"}).exit_code, exit_ok);
}

TEST_F(ViewerStatsTest, CheckSaysWhatTheFileIsWithItsExitCode)
{
    const std::filesystem::path first = folder.path() / "first.db";
    {
        Database old = testing::first_schema_database(first);
        testing::hand_counted::write(old);
    }
    const std::filesystem::path newer = folder.path() / "newer.db";
    Database::open(newer, Database::Access::ReadWrite).execute("PRAGMA user_version = 99");
    const std::filesystem::path damaged = folder.path() / "damaged.db";
    {
        Database db = Database::open(damaged, Database::Access::ReadWrite);
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO faults (at_ms, code, message) SELECT i, 7, printf('%0100d', i) FROM n");
    }
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096 * 5 + 100);
        file << std::string(2000, '\xff');
    }
    std::ofstream(folder.path() / "garbage.db") << std::string(4096, 'x');
    const struct {
        std::filesystem::path file;
        int exit_code;
        std::vector<std::string> lines;  // in the output; the error's text for a failure
    } cases[] = {
        {database,
         exit_ok,
         {"  integrity      ok\n", "  made by        this system (application id 0x564D5354)\n",
          "  schema         3 (current)\n"}},
        {first,
         exit_ok,
         {"  integrity      ok\n", "  made by        an earlier console (no application id; the console marks it",
          "  schema         1 (the console brings it to 3 when it next starts)\n"}},
        {newer, exit_no_database, {"  schema         99, newer than this program's 3\n"}},
        {damaged, exit_damaged, {"  integrity      DAMAGED\n", "    "}},
        {folder.path() / "garbage.db", exit_no_database, {"file is not a database"}},
        {folder.path() / "missing.db", exit_no_database, {"no statistics database at "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const std::string before = read_file(c.file);
        const Result result = run({"--db", c.file.string(), "check"});
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        for (const std::string& line : c.lines)
            EXPECT_NE((result.out + result.err).find(line), std::string::npos) << line << "\n--- in ---\n"
                                                                               << result.out << result.err;
        EXPECT_EQ(read_file(c.file), before);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.db"));
}

TEST_F(ViewerStatsTest, FindsTheDatabaseInTheStateFolderByDefault)
{
    environment.default_database = database;
    EXPECT_EQ(run({}).exit_code, exit_ok);
    environment.default_database.reset();
    const Result result = run({});
    EXPECT_EQ(result.exit_code, exit_no_database);
    EXPECT_NE(result.err.find("give --db PATH"), std::string::npos);
}

#ifdef VELMORA_OPENING_HOURS
// The fixture's console ran on Tuesday the 15th from 11:00 to 14:00, its show
// from 12:00 to 13:00, past the closing at 12:30; Wednesday the 16th is
// closed. The days' table gets the hours open and the show's hours within
// them, the text and the days' CSV alike; a bad line leaves them out.
TEST_F(ViewerStatsTest, OpeningHoursAgainstTheShowsHoursPerDay)
{
    const std::filesystem::path exhibit = folder.path() / "velmora-exhibit.ini";
    std::ofstream(exhibit, std::ios::binary) << "[schedule]\nmonday = 10:00-17:00\ntuesday = 10:00-12:30\n"
                                                "wednesday = closed\n";
    const std::string withHours = "  Date          Show  Console   Open  Show open  Presentations  Starts  Crashes\n"
                                  "  2026-12-15     1.0      3.0    2.5        0.5              1       1        1"
                                  "  console ended unexpectedly\n"
                                  "  2026-12-16     0.0      0.0    0.0        0.0              7       0        0"
                                  "  closed\n"
                                  "  Open: hours open by the opening hours of " +
                                  exhibit.string() + "; Show open: the show's hours within them.\n";
    const std::string daysCsv =
        "date,show_hours,console_hours,presentations,starts,crashes,open_hours,show_open_hours\r\n"
        "2026-12-15,1.00,3.00,1,1,1,2.50,0.50\r\n"
        "2026-12-16,0.00,0.00,7,0,0,0.00,0.00\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::filesystem::path> defaultFile;
        std::string out;  // a part of standard output
        std::string err;
    };
    const Case cases[] = {
        {"the file named", {"--opening-hours", exhibit.string()}, std::nullopt, withHours, ""},
        {"the default file", {}, exhibit, withHours, ""},
        {"the file named over the default",
         {"--opening-hours=" + exhibit.string()},
         folder.path() / "none.ini",
         withHours,
         ""},
        {"the days as CSV", {"--opening-hours", exhibit.string(), "--days-csv", "-"}, std::nullopt, daysCsv, ""},
        {"no default file",
         {},
         folder.path() / "none.ini",
         "  Date          Show  Console  Presentations  Starts  Crashes\n"
         "  2026-12-15     1.0      3.0              1       1        1  console ended unexpectedly\n",
         ""},
        {"no opening hours in the days' CSV",
         {"--days-csv", "-"},
         std::nullopt,
         "date,show_hours,console_hours,presentations,starts,crashes\r\n2026-12-15,1.00,3.00,1,1,1\r\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment.exhibit_file = c.defaultFile;
        const Result result = run_on_database(c.args);
        EXPECT_EQ(result.exit_code, exit_ok) << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.out << "\n--- in ---\n" << result.out;
        EXPECT_EQ(result.err, c.err);
    }

    std::ofstream(exhibit, std::ios::binary) << "[schedule]\nmonday = 10:00-17:00\ntuesday = 10:00-12:30pm\n";
    environment.exhibit_file = exhibit;
    const Result result = run_on_database({});
    EXPECT_EQ(result.exit_code, exit_ok) << result.err;
    EXPECT_EQ(result.err, "viewer_stats: " + exhibit.string() +
                              ", line 3: [schedule] tuesday: \"12:30pm\" is not a time (HH:MM); the report goes on "
                              "without the opening hours\n");
    EXPECT_NE(result.out.find("  Date          Show  Console  Presentations"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Open:"), std::string::npos) << result.out;
}

TEST_F(ViewerStatsTest, AMissingFileNamedIsSaidAndTheReportGoesOn)
{
    const std::filesystem::path missing = folder.path() / "missing.ini";
    const Result result = run_on_database({"--opening-hours", missing.string()});
    EXPECT_EQ(result.exit_code, exit_ok);
    EXPECT_EQ(result.err, "viewer_stats: no file " + missing.string() +
                              " (--opening-hours); the report goes on without the opening hours\n");
    EXPECT_NE(result.out.find("Availability"), std::string::npos);
}
#endif

#ifndef _WIN32
TEST(DefaultExhibitFile, TheExhibitFolderElseTheHomeFolders)
{
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    const std::optional<std::string> folder = saved("VELMORA_EXHIBIT_FOLDER");
    const std::optional<std::string> home = saved("HOME");
    setenv("VELMORA_EXHIBIT_FOLDER", "/srv/exhibit", 1);
    setenv("HOME", "/home/museum", 1);
    EXPECT_EQ(default_exhibit_file(), std::filesystem::path("/srv/exhibit/velmora-exhibit.ini"));
    unsetenv("VELMORA_EXHIBIT_FOLDER");
    EXPECT_EQ(default_exhibit_file(), std::filesystem::path("/home/museum/velmora-exhibit/velmora-exhibit.ini"));
    unsetenv("HOME");
    EXPECT_EQ(default_exhibit_file(), std::nullopt);
    restore("VELMORA_EXHIBIT_FOLDER", folder);
    restore("HOME", home);
}
#endif

TEST_F(ViewerStatsTest, HelpAndVersion)
{
    Result result = run({"--help"});
    EXPECT_EQ(result.exit_code, exit_ok);
    for (const char* part : {"Usage: viewer_stats", "--csv FILE", "--chart FILE.png", "lamp-replaced", "lamp-settings",
                             "backup FILE", "check", "Exit status:", "  3  no statistics database",
                             "  5  check: the database is a statistics database but damaged"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    result = run({"--version"});
    EXPECT_EQ(result.exit_code, exit_ok);
    EXPECT_EQ(result.out.rfind("viewer_stats ", 0), 0u);
}

// Through a POSIX shell (Windows runs the program in tests of its own).
#ifndef _WIN32
// The program itself, as an operator starts it from a shell with no display
// and no Qt platform chosen: it picks the offscreen platform by itself.
TEST_F(ViewerStatsTest, TheProgramDrawsItsChartWithoutADisplay)
{
    const std::filesystem::path png = folder.path() / "chart.png";
    const std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " + std::string(VIEWER_STATS) +
                                " --db '" + database.string() + "' --chart '" + png.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png.string()), "PNG"));
    EXPECT_EQ(image.size(), QSize(chart_width, chart_height));
}

TEST_F(ViewerStatsTest, TheProgramFailsWhenItsReportCannotBeWritten)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const std::string command =
        std::string(VIEWER_STATS) + " --db '" + database.string() + "' --csv - >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exit_write_failed);
}

#endif

}  // namespace
}  // namespace velmora::stats::tool
