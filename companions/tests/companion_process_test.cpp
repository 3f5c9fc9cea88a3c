// The four programs as real processes against the simulated viewer: what each
// leaves the viewer in, their exit codes, and what they say when the port
// cannot be bound. The drum moves in real time here (the simulated viewer
// follows CLOCK_MONOTONIC, which the processes share), so go_home starts near
// the end of a short drum.

#include "core/clock.h"
#include "device/simulated_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::companions {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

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

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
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
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "VELMORA_PORT=", 13) != 0)
                environment.emplace_back(*entry);
        }
        if (port)
            environment.push_back("VELMORA_PORT=" + *port);

        std::vector<std::string> argumentTexts{program.path};
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());

        const std::string outPath = (folder_ / "stdout").string();
        const std::string errPath = (folder_ / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        ProcessResult result;
        pid_t child = 0;
        std::vector<char*> argv = pointers(argumentTexts);
        std::vector<char*> envp = pointers(environment);
        const int spawned = ::posix_spawn(&child, program.path, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program.path << ": " << std::strerror(spawned);
            return result;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        result.out = read_file(outPath);
        result.err = read_file(errPath);
        return result;
    }

    std::filesystem::path folder_;
    std::string statePath_;
    SteadyClock clock_;

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> result;
        for (std::string& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    std::optional<device::SimulatedViewer> viewer_;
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
    EXPECT_EQ(state.slide, 4);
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

}  // namespace
}  // namespace velmora::companions
