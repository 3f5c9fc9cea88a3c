// The four programs as real processes against the simulated viewer: what each
// leaves the viewer in, their exit codes, and what they say when the port
// cannot be bound. The drum moves in real time here (the simulated viewer
// follows CLOCK_MONOTONIC, which the processes share), so go_home starts near
// the end of a short drum.

#include "companions/tests/child_process.h"
#include "companions/tests/text_lines.h"
#include "core/clock.h"
#include "device/simulated_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::companions {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::velmora::testing::environment_without;
using ::velmora::testing::lines_of;
using ::velmora::testing::read_file;
using ::velmora::testing::spawn_program;
using ::velmora::testing::wait_for_end;
using ::velmora::testing::wait_until;

struct Program {
    const char* name;
    const char* path;
};

const Program kLightUp{"light_up", LIGHT_UP_PATH};
const Program kLightOut{"light_out", LIGHT_OUT_PATH};
const Program kGoHome{"go_home", GO_HOME_PATH};
const Program kStepAhead{"step_ahead", STEP_AHEAD_PATH};
const Program kAllPrograms[] = {kLightUp, kLightOut, kGoHome, kStepAhead};

struct ProcessResult {
    int exitCode = -1;  // negative: killed by that signal
    std::string out;
    std::string err;
};

// Puts `text` in the place of the file at `path` at once, the way the
// programs write it: a reader never sees it empty or half written.
void replace_file(const std::string& path, const std::string& text)
{
    const std::string staging = path + ".test";
    std::ofstream(staging) << text;
    std::filesystem::rename(staging, path);
}

class CompanionProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-companions-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        statePath_ = (folder_ / "viewer").string();
    }

    void TearDown() override { std::filesystem::remove_all(folder_); }

    device::SimulatedViewer& viewer()
    {
        if (!viewer_)
            viewer_.emplace(statePath_, clock_);
        return *viewer_;
    }

    std::string simulatedPort() const { return "sim:" + statePath_; }

    // Runs `program` with VELMORA_PORT set to `port` (unset when nullopt).
    ProcessResult run(const Program& program, const std::optional<std::string>& port,
                      const std::vector<std::string>& arguments = {})
    {
        const Started started = start(program, port, arguments);
        return finish(started);
    }

    struct Started {
        pid_t pid = -1;
        std::string outPath;
        std::string errPath;
    };

    // Starts `program` without waiting for it; each start has output files
    // of its own. `closeStderr` starts it with standard error closed.
    Started start(const Program& program, const std::optional<std::string>& port,
                  const std::vector<std::string>& arguments = {}, bool closeStderr = false)
    {
        std::vector<std::string> environment = environment_without({"VELMORA_PORT="});
        if (port)
            environment.push_back("VELMORA_PORT=" + *port);

        std::vector<std::string> argumentTexts{program.path};
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());

        Started started;
        const std::string number = std::to_string(++starts_);
        started.outPath = (folder_ / ("stdout" + number)).string();
        started.errPath = (folder_ / ("stderr" + number)).string();
        started.pid = spawn_program(std::move(argumentTexts), std::move(environment), started.outPath,
                                    closeStderr ? std::string() : started.errPath);
        return started;
    }

    ProcessResult finish(const Started& started)
    {
        ProcessResult result;
        if (started.pid < 0)
            return result;
        result.exitCode = wait_for_end(started.pid).value_or(-1);
        result.out = read_file(started.outPath);
        result.err = read_file(started.errPath);
        return result;
    }

    // Waits (on the real clock, with a margin no load reaches) until the
    // viewer's motor runs.
    bool waitForMotor()
    {
        using std::chrono::milliseconds;
        return wait_until([this] { return viewer().state().motor; }, milliseconds(30000), milliseconds(5));
    }

    std::filesystem::path folder_;
    std::string statePath_;
    SteadyClock clock_;

private:
    std::optional<device::SimulatedViewer> viewer_;
    int starts_ = 0;
};

void expect_quiet_success(const ProcessResult& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST_F(CompanionProcess, LightUpSwitchesTheLampOnAndLeavesTheDrumAlone)
{
    viewer().reset(10, 3);
    expect_quiet_success(run(kLightUp, simulatedPort()));
    const device::ViewerState state = viewer().state();
    EXPECT_TRUE(state.lamp);
    EXPECT_FALSE(state.motor);
    EXPECT_EQ(state.data, 2);
    EXPECT_EQ(state.slide, 3);
}

TEST_F(CompanionProcess, LightOutSwitchesTheLampOff)
{
    viewer().reset(10, 3);
    viewer().writeData(2);
    expect_quiet_success(run(kLightOut, simulatedPort()));
    const device::ViewerState state = viewer().state();
    EXPECT_FALSE(state.lamp);
    EXPECT_FALSE(state.motor);
    EXPECT_EQ(state.data, 0);
    EXPECT_EQ(state.slide, 3);
}

TEST_F(CompanionProcess, StepAheadWithTheLampOffAdvancesOneSlideAndLeavesTheLampOn)
{
    viewer().reset(10, 3);
    expect_quiet_success(run(kStepAhead, simulatedPort()));
    const device::ViewerState state = viewer().state();
    // The pulse is 600 ms of the machine's real clock: a process that load
    // stalls for longer in the middle of it turns the drum further. That it
    // is exactly one slide is tested in virtual time (viewer_sequences_test).
    EXPECT_GE(state.slide, 4);
    EXPECT_TRUE(state.lamp);
    EXPECT_FALSE(state.motor);
    EXPECT_EQ(state.data, 2);
}

TEST_F(CompanionProcess, GoHomeBringsTheDrumToZeroWithMotorAndLampOff)
{
    viewer().reset(10, 8);
    viewer().writeData(2);
    expect_quiet_success(run(kGoHome, simulatedPort()));
    const device::ViewerState state = viewer().state();
    EXPECT_EQ(state.slide, 0);
    EXPECT_TRUE(state.atZero);
    EXPECT_FALSE(state.motor);
    EXPECT_FALSE(state.lamp);
}

TEST_F(CompanionProcess, GoHomeAtZeroLeavesTheDrumThereWithEverythingOff)
{
    viewer().reset(10, 0);
    viewer().writeData(2);
    expect_quiet_success(run(kGoHome, simulatedPort()));
    const device::ViewerState state = viewer().state();
    EXPECT_EQ(state.slide, 0);
    EXPECT_FALSE(state.motor);
    EXPECT_FALSE(state.lamp);
}

TEST_F(CompanionProcess, APortThatCannotBeBoundEndsAtOnceWithOneLineSayingWhy)
{
    // A file that is not a simulated viewer's must be refused and left alone.
    const std::string notAViewer = (folder_ / "notes.txt").string();
    std::ofstream(notAViewer) << "shopping list\n";

    struct Case {
        std::string port;
        std::string mentions;
    };
    const Case cases[] = {
        {"ppdev:/nonexistent", "/nonexistent"},
        {"bogus", "bogus"},
        {"sim:" + notAViewer, notAViewer},
    };
    for (const Program& program : kAllPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " with VELMORA_PORT=" + c.port);
            const ProcessResult result = run(program, c.port);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            const std::vector<std::string> lines = lines_of(result.err);
            ASSERT_EQ(lines.size(), 1u) << result.err;
            EXPECT_THAT(lines[0], StartsWith(std::string(program.name) + ": "));
            EXPECT_THAT(lines[0], HasSubstr(c.mentions));
        }
    }
    EXPECT_EQ(read_file(notAViewer), "shopping list\n");
}

TEST_F(CompanionProcess, HelpAndVersionShowTheProgramsTextsAndTouchNoPort)
{
    struct Case {
        Program program;
        const char* title;
        const char* label;
    };
    const Case cases[] = {
        {kLightUp, "light_up", "Velmora viewer Quenlo: lamp on"},
        {kLightOut, "light_out", "Velmora viewer Quenlo: lamp off"},
        {kGoHome, "go_home", "Velmora viewer Quenlo: return to zero"},
        {kStepAhead, "Change slide", "Velmora viewer Quenlo: change slide"},
    };
    viewer().reset(10, 5);
    for (const Case& c : cases) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(c.program.name) + " " + option);
            const ProcessResult result = run(c.program, simulatedPort(), {option});
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_THAT(result.out, StartsWith(c.title));
            EXPECT_THAT(result.out, HasSubstr(c.label));
        }
    }
    const device::ViewerState state = viewer().state();
    EXPECT_EQ(state.slide, 5);
    EXPECT_EQ(state.data, 0);
}

TEST_F(CompanionProcess, AnyOtherArgumentIsAUsageErrorAndTouchesNoPort)
{
    viewer().reset(10, 5);
    for (const Program& program : kAllPrograms) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--bogus"}, {"now"}, {"--help", "extra"}}) {
            SCOPED_TRACE(std::string(program.name) + " " + arguments[0]);
            const ProcessResult result = run(program, simulatedPort(), arguments);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_THAT(result.err, HasSubstr("Usage: " + std::string(program.name)));
        }
    }
    const device::ViewerState state = viewer().state();
    EXPECT_EQ(state.slide, 5);
    EXPECT_EQ(state.data, 0);
}

TEST_F(CompanionProcess, ATerminationSignalSwitchesTheMotorOffKeepsTheLampAndEndsTheProgramByIt)
{
    struct Case {
        Program program;
        int slide;       // where the drum starts: go_home from 1 turns for seconds
        bool lampAfter;  // the lamp as the program had it when the motor ran
    };
    const Case cases[] = {{kStepAhead, 3, true}, {kGoHome, 1, false}};
    for (const Case& c : cases) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(c.program.name) + " " + strsignal(signal));
            viewer().reset(21, c.slide);
            const Started started = start(c.program, simulatedPort());
            ASSERT_TRUE(waitForMotor());
            ::kill(started.pid, signal);
            const ProcessResult result = finish(started);
            EXPECT_EQ(result.exitCode, -signal) << result.err;
            EXPECT_EQ(result.err, "");
            const device::ViewerState state = viewer().state();
            EXPECT_FALSE(state.motor);
            EXPECT_EQ(state.lamp, c.lampAfter);
        }
    }
}

TEST_F(CompanionProcess, AViewerThatBreaksDuringTheReturnToZeroIsAPortFaultWithTheMotorOff)
{
    // The drum turns for seconds; the state file turns to garbage meanwhile.
    // The failed read must not pass for "away from zero" (which would run
    // the motor for the whole time limit).
    const std::string garbage = "shopping list\n";
    viewer().reset(21, 1);
    const Started started = start(kGoHome, simulatedPort());
    ASSERT_TRUE(waitForMotor());
    replace_file(statePath_, garbage);
    const ProcessResult result = finish(started);
    EXPECT_EQ(result.exitCode, 5) << result.err;
    const std::vector<std::string> lines = lines_of(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), StartsWith("go_home: "));
    EXPECT_THAT(lines.back(), HasSubstr("the motor is switched off"));
    EXPECT_EQ(read_file(statePath_), garbage);
}

TEST_F(CompanionProcess, AProgramStartedWithStderrClosedWritesNoMessageIntoTheViewersFiles)
{
    // Without standard error the first file the program opens would get
    // number 2, and every message would be written into it.
    const std::string garbage = "shopping list\n";
    viewer().reset(21, 1);
    const Started started = start(kGoHome, simulatedPort(), {}, true);
    ASSERT_TRUE(waitForMotor());
    replace_file(statePath_, garbage);
    EXPECT_EQ(finish(started).exitCode, 5);
    EXPECT_EQ(read_file(statePath_), garbage);
    EXPECT_EQ(read_file(statePath_ + ".lock"), "");
}

TEST_F(CompanionProcess, StepAheadsStartedTogetherEachAdvanceOneSlide)
{
    viewer().reset(21, 2);
    std::vector<Started> started;
    for (int i = 0; i < 8; ++i)
        started.push_back(start(kStepAhead, simulatedPort()));
    for (const Started& each : started)
        expect_quiet_success(finish(each));
    // Interleaved pulses lose slides; a machine that stalls a process in
    // the middle of its 600 ms pulse can only add some.
    const device::ViewerState state = viewer().state();
    EXPECT_GE(state.slide, 10);
    EXPECT_FALSE(state.motor);
    EXPECT_TRUE(state.lamp);
}

TEST_F(CompanionProcess, StepAheadsStartedDuringAReturnToZeroWaitForItThenAdvance)
{
    viewer().reset(10, 5);
    const Started home = start(kGoHome, simulatedPort());
    ASSERT_TRUE(waitForMotor());
    std::vector<Started> steps;
    for (int i = 0; i < 3; ++i)
        steps.push_back(start(kStepAhead, simulatedPort()));
    expect_quiet_success(finish(home));
    for (const Started& each : steps)
        expect_quiet_success(finish(each));
    const device::ViewerState state = viewer().state();
    EXPECT_GE(state.slide, 3);  // more only if the machine stalled a pulse
    EXPECT_FALSE(state.motor);
    EXPECT_TRUE(state.lamp);
}

}  // namespace
}  // namespace velmora::companions
