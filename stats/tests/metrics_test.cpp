// The metrics file: Prometheus's text exposition format, checked by a strict
// parser of that format, written when the show changes state and on its
// period, replaced in one step.

#include "stats/tests/recorder_fixture.h"

#include <clocale>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace velmora::testing {
namespace {

using device::HandButton;

// Samples by "name{labels}" as written, after the whole text has passed the
// format's rules: HELP and TYPE once per family and before its samples, a
// known type, well-formed names, labels and values, no sample twice, the
// velmora_ prefix, counters ending in _total.
std::map<std::string, double> parse_exposition(const std::string& text)
{
    static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \S.*)");
    static const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|summary|histogram|untyped))");
    static const std::regex sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\[\\"n])*")(,[a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\[\\"n])*")*\})? (\S+))");
    std::map<std::string, std::string> types;  // family -> type
    std::set<std::string> helped;
    std::map<std::string, double> samples;
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the last line ends with a line feed";
    std::istringstream lines(text);
    std::string line;
    std::string family;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, help)) {
            EXPECT_TRUE(helped.insert(m[1]).second) << "HELP twice: " << line;
            family = m[1];
        } else if (std::regex_match(line, m, type)) {
            EXPECT_EQ(m[1], family) << "TYPE after its HELP: " << line;
            EXPECT_TRUE(types.emplace(m[1], m[2]).second) << "TYPE twice: " << line;
            if (m[2] == "counter") {
                EXPECT_TRUE(family.ends_with("_total")) << line;
            }
        } else if (std::regex_match(line, m, sample)) {
            const std::string name = m[1];
            const std::string& t = types[family];
            const bool belongs =
                name == family || (t == "summary" && (name == family + "_sum" || name == family + "_count"));
            EXPECT_TRUE(belongs) << "sample outside its family " << family << ": " << line;
            EXPECT_TRUE(name.starts_with("velmora_")) << line;
            std::size_t used = 0;
            const std::string value = m[7];
            double number = NAN;
            EXPECT_NO_THROW(number = std::stod(value, &used)) << line;
            EXPECT_EQ(used, value.size()) << line;
            EXPECT_TRUE(samples.emplace(name + m[2].str(), number).second) << "sample twice: " << line;
        } else {
            ADD_FAILURE() << "not a line of the format: '" << line << "'";
        }
    }
    for (const auto& [name, t] : types)
        EXPECT_TRUE(helped.contains(name)) << name;
    return samples;
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MetricsTest : public RecorderTest {
protected:
    MetricsTest()
    {
        recorder.reset();
        attachRecorder(metricsPath());
    }
    std::filesystem::path metricsPath() const { return folder.path() / "metrics" / "velmora.prom"; }
    std::map<std::string, double> written()
    {
        writerIdle();
        const std::string text = read_text(metricsPath());
        EXPECT_FALSE(text.empty()) << said();
        return text.empty() ? std::map<std::string, double>{} : parse_exposition(text);
    }
};

TEST_F(MetricsTest, WrittenAtOnceWhenTheShowChangesStateAndWithEveryPresentationCounted)
{
    configureWithTracks({.mode = 1, .slides = 2, .languages = 2, .viewTime = 0});
    startShow();
    run(Micros(1'000'000));  // well within the 15 s period
    std::map<std::string, double> m = written();
    EXPECT_EQ(m["velmora_show_state{state=\"waiting\"}"], 1);
    EXPECT_EQ(m["velmora_show_state{state=\"stopped\"}"], 0);
    EXPECT_EQ(m["velmora_build_info{version=\"9.8.7\"}"], 1);
    EXPECT_EQ(m["velmora_lamp_rated_seconds"], 1000 * 3600);
    EXPECT_EQ(m["velmora_lamp_warning_seconds"], 900 * 3600);

    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
    run(Micros(100'000));
    m = written();
    EXPECT_EQ(m["velmora_show_state{state=\"presenting\"}"], 1);
    EXPECT_EQ(m["velmora_lamp_on"], 1);
    press(HandButton::Language2);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    run(Micros(100'000));
    m = written();
    EXPECT_EQ(m["velmora_show_state{state=\"waiting\"}"], 1);
    EXPECT_EQ(m["velmora_presentations_total{language=\"2\",outcome=\"completed\"}"], 1);
    EXPECT_EQ(m["velmora_presentation_duration_seconds_count"], 1);
    EXPECT_GT(m["velmora_presentation_duration_seconds_sum"], 2 * 1.6);
    EXPECT_EQ(m["velmora_lamp_on"], 0);
    EXPECT_NEAR(m["velmora_lamp_current_seconds"], counters->lampMs(clock.now()) / 1000.0, 0.001);
    EXPECT_EQ(m["velmora_lamp_current_seconds"], m["velmora_lamp_lifetime_seconds_total"]);
    EXPECT_EQ(m["velmora_motor_steps_total"], counters->motorSteps());
    EXPECT_EQ(m["velmora_statistics_database_ok"], 1);
}

TEST_F(MetricsTest, AFaultIsCountedByItsCodeWithItsTime)
{
    configureWithTracks({.mode = 2, .slides = 3, .languages = 1});
    console.vars.trackTable.cell(1, 1) = "/tracks/missing.wav";
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    const std::int64_t faultAt = unixNowMs();
    run(Micros(100'000));
    std::map<std::string, double> m = written();
    EXPECT_EQ(m["velmora_show_state{state=\"halted\"}"], 1);
    EXPECT_EQ(m["velmora_faults_total{source=\"audio\",code=\"" + std::to_string(audio.errorCode()) + "\"}"], 1);
    EXPECT_NEAR(m["velmora_last_fault_timestamp_seconds"], faultAt / 1000.0, 2.0);
    EXPECT_EQ(m["velmora_presentations_total{language=\"1\",outcome=\"fault\"}"], 1);
}

// The lamp's hours are what the database holds: they follow the burning
// lamp with each flush (every 60 s), and the file is refreshed on its own
// period (15 s) with nothing else happening.
TEST_F(MetricsTest, RefreshedOnItsPeriodWhileNothingHappens)
{
    click("Button3");  // the lamp burns while the show is stopped
    run(Micros(1'000'000));
    const double before = written()["velmora_lamp_current_seconds"];
    run(Micros(75'000'000));
    // At least the flush at 60 s; more when the writer's thread came to the
    // file after a later flush.
    const double burnt = written()["velmora_lamp_current_seconds"] - before;
    EXPECT_GE(burnt, 59.0);
    EXPECT_LE(burnt, 76.0);
}

TEST_F(MetricsTest, EveryLabelledSeriesIsWrittenFromTheFirstWriteAtZero)
{
    std::map<std::string, double> m = written();
    for (const char* language : stats::presentation_languages)
        for (const char* outcome : stats::presentation_outcomes) {
            const std::string name =
                std::string("velmora_presentations_total{language=\"") + language + "\",outcome=\"" + outcome + "\"}";
            ASSERT_TRUE(m.contains(name)) << name;
            EXPECT_EQ(m[name], 0) << name;
        }
    int faultSeries = 0;
    for (const auto& [name, value] : m)
        if (name.starts_with("velmora_faults_total{")) {
            ++faultSeries;
            EXPECT_EQ(value, 0) << name;
        }
    EXPECT_EQ(faultSeries, 9 + 3 + 1);  // the audio library's codes, the port's and the drum's
    EXPECT_TRUE(m.contains("velmora_faults_total{source=\"drum\",code=\"1\"}"));
    EXPECT_EQ(m["velmora_start_time_seconds"], static_cast<double>(unixNowMs()) / 1000.0);
    EXPECT_EQ(m["velmora_last_presentation_start_timestamp_seconds"], 0);
    EXPECT_EQ(m["velmora_records_held"], 0);
    EXPECT_EQ(m["velmora_records_dropped_total"], 0);
}

// Prometheus takes a counter that goes down for a reset and counts its whole
// value again: across a new start of the console no counter may go down,
// and the normal end leaves the file saying that the show is stopped.
TEST_F(MetricsTest, NoCounterGoesDownWhenTheConsoleStartsAgain)
{
    configureWithTracks({.mode = 1, .slides = 2, .languages = 2, .viewTime = 0});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
    run(Micros(100'000));
    press(HandButton::Language2);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    click("Button6");  // "Stop show"
    click("Button3");  // the lamp burns on, flushed within a minute
    run(Micros(61'000'000));
    const std::map<std::string, double> before = written();
    EXPECT_GT(before.at("velmora_lamp_lifetime_seconds_total"), 50);

    run(Micros(5'000'000));
    recorder->engineStopped();
    recorder.reset();
    const std::map<std::string, double> atEnd = parse_exposition(read_text(metricsPath()));
    EXPECT_EQ(atEnd.at("velmora_show_state{state=\"stopped\"}"), 1);
    EXPECT_EQ(atEnd.at("velmora_show_state{state=\"waiting\"}"), 0);

    attachRecorder(metricsPath());
    const std::map<std::string, double> after = written();
    for (const auto& [name, value] : before) {
        const std::string family = name.substr(0, name.find('{'));
        if (!family.ends_with("_total") && !family.ends_with("_sum") && !family.ends_with("_count"))
            continue;
        ASSERT_TRUE(after.contains(name)) << name;
        EXPECT_GE(after.at(name), value) << name;
    }
    EXPECT_GE(after.at("velmora_lamp_lifetime_seconds_total"), before.at("velmora_lamp_lifetime_seconds_total") + 5);
    EXPECT_EQ(after.at("velmora_presentations_total{language=\"2\",outcome=\"completed\"}"), 1);
}

// What comes from the database is left out until it has been read: never
// written as 0 while the database is locked at start-up.
TEST_F(MetricsTest, WhileTheDatabaseCannotBeReadItsSeriesAreLeftOut)
{
    recorder.reset();
    stats::Database holder = stats::Database::open(databasePath(), stats::Database::Access::ReadWrite);
    holder.execute("BEGIN EXCLUSIVE");
    attachRecorder(metricsPath());
    std::map<std::string, double> m = written();
    EXPECT_EQ(m["velmora_statistics_database_ok"], 0);
    EXPECT_GE(m["velmora_records_held"], 1);
    EXPECT_TRUE(m.contains("velmora_show_state{state=\"stopped\"}"));
    for (const auto& [name, value] : m)
        EXPECT_FALSE(name.starts_with("velmora_lamp_lifetime") || name.starts_with("velmora_motor_steps") ||
                     name.starts_with("velmora_presentations_total") || name.starts_with("velmora_faults_total"))
            << name;

    holder.execute("COMMIT");
    run(Micros(61'000'000));
    m = written();
    EXPECT_EQ(m["velmora_statistics_database_ok"], 1);
    EXPECT_EQ(m["velmora_records_held"], 0);
    EXPECT_TRUE(m.contains("velmora_lamp_lifetime_seconds_total"));
    EXPECT_TRUE(m.contains("velmora_faults_total{source=\"port\",code=\"3\"}"));
}

// The opening hours as the console's scheduler tells them: written at once,
// and left out (never written as closed) while no schedule is on.
TEST_F(MetricsTest, TheOpeningHoursAreWrittenAtOnceAndLeftOutWithoutASchedule)
{
    const auto hasScheduleSeries = [](const std::map<std::string, double>& m) {
        return m.contains("velmora_schedule_open") || m.contains("velmora_schedule_next_change_timestamp_seconds");
    };
    EXPECT_FALSE(hasScheduleSeries(written()));

    const std::int64_t closesAtMs = unixNowMs() + 7 * 3600 * 1000;
    struct Case {
        const char* what;
        std::optional<stats::ScheduleStatus> status;
        std::optional<double> open;
        std::optional<double> nextChange;
    };
    const Case cases[] = {
        {"open until closing time", stats::ScheduleStatus{true, closesAtMs}, 1, closesAtMs / 1000.0},
        {"closed, opening again", stats::ScheduleStatus{false, closesAtMs + 1500}, 0, closesAtMs / 1000.0 + 1.5},
        {"closed for good", stats::ScheduleStatus{false, std::nullopt}, 0, std::nullopt},
        {"the schedule switched off", std::nullopt, std::nullopt, std::nullopt},
        {"on again", stats::ScheduleStatus{true, closesAtMs}, 1, closesAtMs / 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No handler runs meanwhile: the call itself has the file rewritten.
        recorder->scheduleChanged(c.status);
        std::map<std::string, double> m = written();
        EXPECT_EQ(m.contains("velmora_schedule_open"), c.open.has_value());
        if (c.open) {
            EXPECT_EQ(m["velmora_schedule_open"], *c.open);
        }
        EXPECT_EQ(m.contains("velmora_schedule_next_change_timestamp_seconds"), c.nextChange.has_value());
        if (c.nextChange) {
            EXPECT_DOUBLE_EQ(m["velmora_schedule_next_change_timestamp_seconds"], *c.nextChange);
        }
        EXPECT_TRUE(m.contains("velmora_show_state{state=\"stopped\"}"));
    }

    // It stays on the file's later writes, on the period and at a state change.
    startShow();
    run(Micros(16'000'000));
    std::map<std::string, double> m = written();
    EXPECT_EQ(m["velmora_schedule_open"], 1);
    EXPECT_EQ(m["velmora_show_state{state=\"waiting\"}"], 1);
}

TEST(MetricsFormat, LabelValuesAreEscapedAndNumbersUseAPoint)
{
    stats::MetricsSnapshot snapshot;
    snapshot.version = "1.0 \"test\"\\build";
    snapshot.recorded.emplace();
    snapshot.recorded->durationSecondsSum = 12.25;
    snapshot.recorded->lampSecondsCurrent = 1.0 / 3.0;
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed: a comma locale
    const std::string text = stats::prometheus_text(snapshot);
    std::setlocale(LC_NUMERIC, "C");
    std::map<std::string, double> m = parse_exposition(text);
    EXPECT_EQ(m["velmora_build_info{version=\"1.0 \\\"test\\\"\\\\build\"}"], 1) << text;
    EXPECT_EQ(m["velmora_presentation_duration_seconds_sum"], 12.25);
    EXPECT_DOUBLE_EQ(m["velmora_lamp_current_seconds"], 1.0 / 3.0);
}

}  // namespace
}  // namespace velmora::testing
