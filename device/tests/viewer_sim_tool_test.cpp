// viewer_sim run as its own process: what one process does to the viewer,
// another sees. These run on the machine's steady clock, as the programs do;
// they wait for nothing, so real time does not matter to them.

#include "core/clock.h"
#include "device/port_library.h"
#include "device/simulated_viewer.h"
#include "device/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <sys/wait.h>

namespace velmora::device {
namespace {

using testing::TempFolder;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ViewerSimTool : public ::testing::Test {
protected:
    TempFolder folder;
    std::string path = folder.file("viewer");

    // Runs viewer_sim with VELMORA_PORT naming this test's file (or `port`
    // when given).
    ToolRun run(const std::string& arguments, const std::string& port = "") const
    {
        const std::string outFile = folder.file("out");
        const std::string errFile = folder.file("err");
        const std::string command = "VELMORA_PORT='" + (port.empty() ? "sim:" + path : port) + "' '" + VIEWER_SIM_PATH +
                                    "' " + arguments + " >'" + outFile + "' 2>'" + errFile + "'";
        const int status = std::system(command.c_str());
        ToolRun result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read_text(outFile);
        result.err = read_text(errFile);
        return result;
    }
};

TEST_F(ViewerSimTool, ResetInOneProcessIsSeenByAnother)
{
    const ToolRun reset = run("reset --slides 14 --slide 3");
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(reset.out, "");

    SteadyClock clock;
    SimulatedViewer viewer(path, clock);
    const ViewerState state = viewer.state();
    EXPECT_EQ(state.slides, 14);
    EXPECT_EQ(state.slide, 3);
    EXPECT_FALSE(state.atZero);
    EXPECT_EQ(viewer.readStatus() & kZeroSensorBits, kZeroSensorBits);
}

TEST_F(ViewerSimTool, StatusLineShowsWhatAnotherProcessWrote)
{
    ASSERT_EQ(run("reset").exitCode, 0);
    const ToolRun fresh = run("status");
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "slide=0 zero=yes lamp=off motor=off data=0x00\n");

    ASSERT_EQ(run("reset --slides 21 --slide 20").exitCode, 0);
    SteadyClock clock;
    SimulatedViewer viewer(path, clock);
    // Lamp and motor reach the other process; the select lines (0x30) and
    // bit 7 steer only the writer's own reads.
    viewer.writeData(0x32);
    EXPECT_EQ(run("status").out, "slide=20 zero=no lamp=on motor=off data=0x02\n");
    viewer.writeData(0xB3);  // motor on: the drum turns meanwhile, whatever slide it shows
    const ToolRun turning = run("status");
    // On the machine's real clock: a process stalled by load may see the drum
    // anywhere on its turn.
    EXPECT_TRUE(std::regex_match(turning.out, std::regex("slide=[0-9]+ zero=(yes|no) lamp=on motor=on data=0x03\n")))
        << turning.out;
    viewer.writeData(0);
}

TEST_F(ViewerSimTool, PressedButtonShowsOnTheStatusRegister)
{
    ASSERT_EQ(run("reset").exitCode, 0);
    SteadyClock clock;
    SimulatedViewer viewer(path, clock);
    EXPECT_EQ(viewer.readStatus() & kNextSlideButtonBit, 0);

    const ToolRun press = run("press next --ms 60000");
    ASSERT_EQ(press.exitCode, 0) << press.err;
    EXPECT_EQ(viewer.readStatus() & kNextSlideButtonBit, kNextSlideButtonBit);

    ASSERT_EQ(run("press 3 --ms 60000").exitCode, 0);
    viewer.writeData(0x20);  // select lines 10: language button 3
    EXPECT_EQ(viewer.readStatus() & kLanguageButtonBit, kLanguageButtonBit);
    viewer.writeData(0x10);
    EXPECT_EQ(viewer.readStatus() & kLanguageButtonBit, 0);

    ASSERT_EQ(run("press next --ms 0").exitCode, 0);
    EXPECT_EQ(viewer.readStatus() & kNextSlideButtonBit, 0);
}

TEST_F(ViewerSimTool, BadArgumentsGiveUsageAndExitCode2)
{
    const char* cases[] = {
        "",
        "spin",
        "reset --slides 0",
        "reset --slides 100",
        "reset --slides ten",
        "reset --slides 10 --slide 10",
        "reset --slide -1",
        "reset --slides",
        "reset --colour red",
        "status now",
        "press",
        "press 5",
        "press next --ms -1",
        "press next --ms",
        "press 1 --for 5",
    };
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun bad = run(arguments);
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find("usage: viewer_sim"), std::string::npos) << bad.err;
    }
    // None of them made a viewer.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ViewerSimTool, HelpDescribesTheCommands)
{
    const ToolRun help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part : {"reset", "status", "press", "sim:PATH"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

TEST_F(ViewerSimTool, FileProblemsGiveAMessageAndExitCode1)
{
    {
        std::ofstream(path) << "my own notes\n";
    }
    const ToolRun garbage = run("status");
    EXPECT_EQ(garbage.exitCode, 1);
    EXPECT_NE(garbage.err.find("not a simulated viewer"), std::string::npos) << garbage.err;
    EXPECT_EQ(read_text(path), "my own notes\n");

    const ToolRun noFolder = run("reset", "sim:/nonexistent-dir/viewer");
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("/nonexistent-dir/viewer"), std::string::npos) << noFolder.err;
}

TEST_F(ViewerSimTool, WithoutAPathItUsesTheDefaultFile)
{
    // The default file sits under XDG_RUNTIME_DIR; point that at our folder.
    const std::string command = "XDG_RUNTIME_DIR='" + folder.path().string() + "' VELMORA_PORT=ppdev '" +
                                VIEWER_SIM_PATH + "' reset --slides 17 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    SteadyClock clock;
    SimulatedViewer viewer(folder.file("velmora/simulated-viewer"), clock);
    EXPECT_EQ(viewer.state().slides, 17);
}

}  // namespace
}  // namespace velmora::device
