// The simulated viewer's physics, in virtual time, and its state file.

#include "device/simulated_viewer.h"

#include "core/clock.h"
#include "device/port_library.h"
#include "device/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::device {
namespace {

using testing::TempFolder;

constexpr std::uint8_t kSelectLines = 0x30;

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::uint8_t select_lines(int languageButton)  // 1..4
{
    return static_cast<std::uint8_t>((languageButton - 1) << 4);
}

class SimulatedViewerTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string path = folder.file("viewer");
    VirtualClock clock{Micros(5'000'000)};
    SimulatedViewer viewer{path, clock};

    // Runs the motor for `ms` of virtual time with the lamp as given.
    void runMotor(int ms, bool lamp = false)
    {
        const std::uint8_t lampBit = lamp ? kLampBit : 0;
        viewer.writeData(kMotorBit | lampBit);
        clock.sleepMs(ms);
        viewer.writeData(lampBit);
    }
};

TEST_F(SimulatedViewerTest, NewFileIsTenSlideViewerAtZeroWithEverythingOff)
{
    const ViewerState state = viewer.state();
    EXPECT_EQ(state.slides, 10);
    EXPECT_EQ(state.slide, 0);
    EXPECT_TRUE(state.atZero);
    EXPECT_FALSE(state.lamp);
    EXPECT_FALSE(state.motor);
    EXPECT_EQ(state.data, 0);
    for (bool held : state.held)
        EXPECT_FALSE(held);
    // Zero sensor low, no button, the unwired bits high.
    EXPECT_EQ(viewer.readStatus(), 0x07);
}

TEST_F(SimulatedViewerTest, MotorTurnsOnePositionPerPulseAndWrapsAtTheDrumSize)
{
    struct Case {
        int slides;
        int start;
        int pulses;
        int expected;
    };
    const Case cases[] = {
        {10, 0, 0, 0},  {10, 0, 1, 1}, {10, 0, 3, 3},  {10, 0, 9, 9},  {10, 0, 10, 0},
        {10, 0, 13, 3}, {14, 5, 9, 0}, {17, 16, 1, 0}, {21, 20, 2, 1}, {1, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("drum " + std::to_string(c.slides) + " from " + std::to_string(c.start) + ", " +
                     std::to_string(c.pulses) + " pulses");
        viewer.reset(c.slides, c.start);
        runMotor(c.pulses * SimulatedViewer::kMotorStepMs);
        const ViewerState state = viewer.state();
        EXPECT_EQ(state.slides, c.slides);
        EXPECT_EQ(state.slide, c.expected);
        EXPECT_EQ(state.atZero, c.expected == 0);
    }
}

TEST_F(SimulatedViewerTest, DrumTurnsWhileMotorRunsWithoutFurtherAccesses)
{
    viewer.reset(10, 0);
    viewer.writeData(kMotorBit);
    clock.sleepMs(599);
    EXPECT_EQ(viewer.state().slide, 0);
    clock.sleepMs(2);
    EXPECT_EQ(viewer.state().slide, 1);
    clock.sleepMs(1200);
    EXPECT_EQ(viewer.state().slide, 3);
    EXPECT_TRUE(viewer.state().motor);

    // Stopped, it stays where it is however long we wait.
    viewer.writeData(0);
    clock.sleepMs(60'000);
    EXPECT_EQ(viewer.state().slide, 3);
}

TEST_F(SimulatedViewerTest, PulsesShorterThanAPositionAddUp)
{
    viewer.reset(10, 0);
    runMotor(300);
    EXPECT_EQ(viewer.state().slide, 0);
    runMotor(300);
    EXPECT_EQ(viewer.state().slide, 1);
}

TEST_F(SimulatedViewerTest, ZeroSensorBitsAreBothLowOnlyAtZero)
{
    viewer.reset(14, 0);
    EXPECT_EQ(viewer.readStatus() & kZeroSensorBits, 0);
    runMotor(600);
    EXPECT_EQ(viewer.readStatus() & kZeroSensorBits, kZeroSensorBits);
    viewer.reset(14, 13);
    EXPECT_EQ(viewer.readStatus() & kZeroSensorBits, kZeroSensorBits);
    runMotor(600);
    EXPECT_EQ(viewer.readStatus() & kZeroSensorBits, 0);
}

TEST_F(SimulatedViewerTest, LampAndMotorFollowTheirDataBits)
{
    const struct {
        std::uint8_t data;
        bool lamp;
        bool motor;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}, {0x32, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.data));
        viewer.writeData(c.data);
        const ViewerState state = viewer.state();
        EXPECT_EQ(state.data, c.data & ViewerDriver::kSharedDataBits) << "the select lines stay with the writer";
        EXPECT_EQ(state.lamp, c.lamp);
        EXPECT_EQ(state.motor, c.motor);
    }
}

TEST_F(SimulatedViewerTest, LanguageButtonReachesBit7OnlyThroughItsSelectLines)
{
    for (int held = 1; held <= 4; ++held) {
        viewer.reset(10, 0);
        viewer.press(static_cast<HandButton>(held), 1000);
        for (int selected = 1; selected <= 4; ++selected) {
            SCOPED_TRACE("button " + std::to_string(held) + " held, " + std::to_string(selected) + " selected");
            viewer.writeData(kLampBit | select_lines(selected));
            const std::uint8_t status = viewer.readStatus();
            EXPECT_EQ((status & kLanguageButtonBit) != 0, held == selected);
            EXPECT_EQ(status & kNextSlideButtonBit, 0);
        }
    }
}

TEST_F(SimulatedViewerTest, NextSlideButtonSetsBit6WhateverTheSelectLines)
{
    viewer.press(HandButton::Next, 1000);
    for (int selected = 1; selected <= 4; ++selected) {
        viewer.writeData(select_lines(selected));
        const std::uint8_t status = viewer.readStatus();
        EXPECT_EQ(status & kNextSlideButtonBit, kNextSlideButtonBit);
        EXPECT_EQ(status & kLanguageButtonBit, 0);
    }
    EXPECT_TRUE(viewer.state().held[static_cast<int>(HandButton::Next)]);
}

TEST_F(SimulatedViewerTest, ButtonIsHeldForItsTimeThenReleased)
{
    viewer.press(HandButton::Next, 300);
    clock.sleepMs(299);
    EXPECT_TRUE(viewer.state().held[0]);
    clock.sleepMs(1);
    EXPECT_FALSE(viewer.state().held[0]);
    EXPECT_EQ(viewer.readStatus() & kNextSlideButtonBit, 0);

    viewer.press(HandButton::Language3, 10'000);
    viewer.release(HandButton::Language3);
    EXPECT_FALSE(viewer.state().held[static_cast<int>(HandButton::Language3)]);
}

TEST_F(SimulatedViewerTest, EveryRegisterAccessCostsTheAccessTime)
{
    const Micros before = clock.now();
    viewer.readStatus();
    viewer.writeData(2);
    EXPECT_EQ(clock.now() - before, 2 * SimulatedViewer::kDefaultAccessCost);

    // The helpers for people cost nothing.
    const Micros afterRegisters = clock.now();
    viewer.state();
    viewer.press(HandButton::Next, 100);
    EXPECT_EQ(clock.now(), afterRegisters);
}

TEST_F(SimulatedViewerTest, ResetGivesAFreshViewerAtTheGivenSlide)
{
    viewer.writeData(0x33);
    viewer.press(HandButton::Language1, 10'000);
    viewer.reset(21, 7);
    const ViewerState state = viewer.state();
    EXPECT_EQ(state.slides, 21);
    EXPECT_EQ(state.slide, 7);
    EXPECT_FALSE(state.atZero);
    EXPECT_EQ(state.data, 0);
    for (bool held : state.held)
        EXPECT_FALSE(held);
}

TEST_F(SimulatedViewerTest, ResetRefusesImpossibleDrums)
{
    EXPECT_THROW(viewer.reset(0, 0), std::invalid_argument);
    EXPECT_THROW(viewer.reset(100, 0), std::invalid_argument);
    EXPECT_THROW(viewer.reset(10, 10), std::invalid_argument);
    EXPECT_THROW(viewer.reset(10, -1), std::invalid_argument);
    EXPECT_NO_THROW(viewer.reset(99, 98));
    EXPECT_NO_THROW(viewer.reset(1, 0));
}

TEST_F(SimulatedViewerTest, TwoViewersOnOneFileSeeEachOthersWrites)
{
    SimulatedViewer other(path, clock);
    viewer.reset(17, 4);
    EXPECT_EQ(other.state().slides, 17);
    EXPECT_EQ(other.state().slide, 4);

    other.writeData(kLampBit | kMotorBit);
    EXPECT_TRUE(viewer.state().lamp);
    clock.sleepMs(600);
    EXPECT_EQ(viewer.state().slide, 5);
    viewer.writeData(kLampBit);

    other.press(HandButton::Language2, 500);
    viewer.writeData(select_lines(2));
    EXPECT_EQ(viewer.readStatus() & kLanguageButtonBit, kLanguageButtonBit);
    EXPECT_EQ(other.state().slide, 5);
}

TEST_F(SimulatedViewerTest, OneViewerMayBeUsedFromTwoThreads)
{
    // The engine thread drives the port while a window looks at the viewer.
    viewer.reset(10, 0);
    std::thread looker([this] {
        for (int i = 0; i < 2000; ++i)
            EXPECT_EQ(viewer.state().slides, 10);
    });
    for (int i = 0; i < 2000; ++i)
        viewer.writeData(static_cast<std::uint8_t>(i % 2 == 0 ? kLampBit : 0));
    looker.join();
    EXPECT_FALSE(viewer.state().lamp);
}

TEST_F(SimulatedViewerTest, StateFileIsReadableText)
{
    viewer.reset(14, 2);
    viewer.writeData(2);
    const std::string text = read_text(path);
    EXPECT_EQ(text.rfind("velmora-simulated-viewer 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("slides 14\n"), std::string::npos) << text;
    EXPECT_NE(text.find("angle_us 1200000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("data 2\n"), std::string::npos) << text;
}

TEST_F(SimulatedViewerTest, ReplacedFileIsFollowed)
{
    // Somebody removes the file and another program makes it anew: this
    // viewer must see the new one, not keep the removed one alive.
    std::remove(path.c_str());
    {
        SimulatedViewer fresh(path, clock);
        fresh.reset(21, 9);
    }
    EXPECT_EQ(viewer.state().slides, 21);
    EXPECT_EQ(viewer.state().slide, 9);
}

TEST_F(SimulatedViewerTest, ATimeAheadOfTheClockCountsAsNow)
{
    // A file written before the machine started afresh holds a time far
    // ahead of the clock: the motor must still turn the drum from now on,
    // not once the clock has caught up.
    viewer.reset(10, 2);
    VirtualClock rebooted(Micros(1'000));
    SimulatedViewer after(path, rebooted);
    EXPECT_EQ(after.state().slide, 2);
    after.writeData(kMotorBit);
    rebooted.sleepMs(600);
    EXPECT_EQ(after.state().slide, 3);
    rebooted.sleepMs(1200);
    after.writeData(0);
    EXPECT_EQ(after.state().slide, 5);
    EXPECT_FALSE(after.state().motor);
}

TEST(SimulatedViewerFile, MissingFileIsCreatedAsFreshViewer)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string path = folder.file("new-viewer");
    SimulatedViewer viewer(path, clock);
    EXPECT_EQ(read_text(path).rfind("velmora-simulated-viewer 1\n", 0), 0u);
    EXPECT_EQ(viewer.state().slides, 10);
}

TEST(SimulatedViewerFile, EmptyFileIsFreshViewer)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string path = folder.file("empty");
    write_text(path, "");
    SimulatedViewer viewer(path, clock);
    EXPECT_EQ(viewer.state().slides, 10);
    EXPECT_TRUE(viewer.state().atZero);
}

TEST(SimulatedViewerFile, FilesThatHoldNoViewerAreRefusedAndLeftAlone)
{
    const struct {
        const char* name;
        std::string text;
        const char* reasonPart;
    } cases[] = {
        {"someone's notes", "shopping list\nmilk\n", "not a simulated viewer"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "not a simulated viewer"},
        {"bad number",
         "velmora-simulated-viewer 1\nslides ten\nangle_us 0\nupdated_us 0\ndata 0\nheld_until_us 0 0 0 0 0\n",
         "slides ten"},
        {"drum too big",
         "velmora-simulated-viewer 1\nslides 100\nangle_us 0\nupdated_us 0\ndata 0\nheld_until_us 0 0 0 0 0\n",
         "slides 100"},
        {"missing line", "velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 0\ndata 0\n", "held_until_us"},
        {"unknown line", "velmora-simulated-viewer 1\ncolour blue\n", "colour blue"},
        {"angle past a turn",
         "velmora-simulated-viewer 1\nslides 10\nangle_us 6000000\nupdated_us 0\ndata 0\nheld_until_us 0 0 0 0 0\n",
         "angle_us"},
        {"future version", "velmora-simulated-viewer 2\n", "not a simulated viewer"},
        {"time far before",
         "velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us -9223372036854775808\ndata 1\nheld_until_us 0 "
         "0 0 0 0\n",
         "updated_us -9223372036854775808"},
        {"time past the range",
         "velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 9223372036854775807\ndata 1\nheld_until_us 0 0 "
         "0 0 0\n",
         "updated_us 9223372036854775807"},
        {"number too long",
         "velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 99999999999999999999\ndata 1\nheld_until_us 0 "
         "0 0 0 0\n",
         "updated_us 99999999999999999999"},
        {"button held before time",
         "velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 0\ndata 0\nheld_until_us 0 -5 0 0 0\n",
         "held_until_us 0 -5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        VirtualClock clock;
        const std::string path = folder.file("state");
        write_text(path, c.text);
        try {
            SimulatedViewer viewer(path, clock);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string reason = error.what();
            EXPECT_NE(reason.find(path), std::string::npos) << reason;
            EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
        }
        EXPECT_EQ(read_text(path), c.text);
    }
}

TEST(SimulatedViewerFile, FolderThatDoesNotExistIsAReadableError)
{
    VirtualClock clock;
    try {
        SimulatedViewer viewer("/nonexistent-dir/viewer", clock);
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent-dir/viewer"), std::string::npos) << error.what();
    }
}

TEST(SimulatedViewerFile, ALinkInTheStatesPlaceIsRefusedAndItsTargetLeftAlone)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string target = folder.file("elsewhere");
    write_text(target, "precious\n");
    for (const std::string& name : {std::string("viewer"), std::string("viewer.lock")}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(folder.file("viewer.lock"));
        const std::string link = folder.file(name);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        try {
            SimulatedViewer viewer(folder.file("viewer"), clock);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << error.what();
        }
        std::filesystem::remove(link);
    }
    // A link to a place that does not exist yet is not made into a file there.
    const std::string dangling = folder.file("not-yet");
    ASSERT_EQ(::symlink(dangling.c_str(), folder.file("viewer").c_str()), 0);
    EXPECT_THROW(SimulatedViewer(folder.file("viewer"), clock), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dangling));
    EXPECT_EQ(read_text(target), "precious\n");
}

TEST(SimulatedViewerFile, FilesThatAreNoPlainFilesAreRefusedWithoutWaiting)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(SimulatedViewer(fifo, clock), std::runtime_error);  // must not hang on the open
    // Files of the kernel's own file systems look plain, but are not ours.
    for (const char* kernelFile : {"/proc/self/comm", "/sys/kernel/profiling"}) {
        SCOPED_TRACE(kernelFile);
        const std::string before = read_text(kernelFile);
        EXPECT_THROW(SimulatedViewer(kernelFile, clock), std::runtime_error);
        EXPECT_EQ(read_text(kernelFile), before);
    }
}

TEST(SimulatedViewerFile, AFolderThatOthersMayWriteIsRefused)
{
    for (const mode_t mode : {mode_t{0777}, mode_t{0775}, mode_t{01777}}) {
        SCOPED_TRACE(mode);
        TempFolder folder;
        VirtualClock clock;
        ASSERT_EQ(::chmod(folder.path().c_str(), mode), 0);
        try {
            SimulatedViewer viewer(folder.file("viewer"), clock);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("other users"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(folder.file("viewer")));
    }
}

TEST(SimulatedViewerFile, EveryWriteReplacesTheWholeFile)
{
    // A write is never made in place: whoever reads the file meanwhile (or
    // after a crash) finds the old state or the new one, whole.
    TempFolder folder;
    VirtualClock clock;
    const std::string path = folder.file("viewer");
    SimulatedViewer viewer(path, clock);
    viewer.reset(21, 20);
    const std::string longer = read_text(path);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    viewer.reset(10, 0);  // shorter text than before
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_LT(read_text(path).size(), longer.size());
    EXPECT_EQ(viewer.state().slides, 10);
    // What a crash halfway through a write leaves beside the file is ignored
    // and cleared by the next write.
    write_text(path + ".new", "velmora-simulated-viewer 1\nsli");
    EXPECT_EQ(viewer.state().slides, 10);
    viewer.reset(14, 3);
    EXPECT_EQ(viewer.state().slides, 14);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(SimulatedViewerFile, ALockHeldByAnotherProgramIsWaitedForAtMostTheLimit)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string path = folder.file("viewer");
    SimulatedViewer viewer(path, clock);
    const int other = ::open((path + ".lock").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const Micros start = clock.now();
    try {
        viewer.writeData(kLampBit);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("locked by another program for 25 s"), std::string::npos)
            << error.what();
    }
    EXPECT_GE(clock.now() - start, kPortClaimLimit);
    EXPECT_LT(clock.now() - start, kPortClaimLimit + Millis(10));
    // Looking never waits.
    EXPECT_FALSE(viewer.state().lamp);
    ::close(other);
    viewer.writeData(kLampBit);
    EXPECT_TRUE(viewer.state().lamp);
}

TEST(SimulatedViewerFile, AFolderIsNotAStateFile)
{
    TempFolder folder;
    VirtualClock clock;
    EXPECT_THROW(SimulatedViewer(folder.path().string(), clock), std::runtime_error);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SimulatedViewerFile, DefaultPathIsUnderTheRuntimeFolderElseTmp)
{
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(SimulatedViewer::defaultPath(), "/run/user/4242/velmora/simulated-viewer");
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(SimulatedViewer::defaultPath(), "/tmp/velmora-" + std::to_string(::getuid()) + "/simulated-viewer");
    }
}

TEST(SimulatedViewerFile, DefaultPathsFolderIsMade)
{
    TempFolder folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().c_str());
    VirtualClock clock;
    SimulatedViewer viewer("", clock);
    EXPECT_EQ(viewer.path(), folder.file("velmora/simulated-viewer"));
    EXPECT_TRUE(std::filesystem::is_regular_file(viewer.path()));
}

}  // namespace
}  // namespace velmora::device
