// The port sequences shared by the console and the single-action programs,
// driven against the simulated viewer in virtual time.

#include "device/viewer_sequences.h"

#include "core/clock.h"
#include "device/backends.h"
#include "device/port_library.h"
#include "device/simulated_viewer.h"
#include "device/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace velmora::device {
namespace {

using testing::TempFolder;

// A port whose entries forward to another and keep a log of the data writes.
struct RecordingPort {
    PortLibrary port;
    std::shared_ptr<std::vector<std::uint8_t>> writes = std::make_shared<std::vector<std::uint8_t>>();
    std::shared_ptr<int> reads = std::make_shared<int>(0);

    explicit RecordingPort(const PortLibrary& inner)
    {
        port.loaded = true;
        port.readPort = [inner, reads = reads](std::uint16_t address) -> std::uint16_t {
            ++*reads;
            return inner.readPort(address);
        };
        port.readChecked = [inner, reads = reads](std::uint16_t address) {
            ++*reads;
            return inner.readRegister(address);
        };
        port.claim = inner.claim;
        port.writePort = [inner, writes = writes](std::uint16_t address, std::uint16_t value) {
            EXPECT_EQ(address, kDataRegister);
            writes->push_back(static_cast<std::uint8_t>(value));
            inner.writePort(address, value);
        };
    }
};

class ViewerSequencesTest : public ::testing::Test {
protected:
    TempFolder folder;
    VirtualClock clock{Micros(1'000'000)};
    PortLibrary simulated = bind_simulated_viewer(folder.file("viewer"), clock);
    RecordingPort recording{simulated};
    const PortLibrary& port = recording.port;
    // A second view on the same file, for setting up and looking at the viewer.
    SimulatedViewer viewer{folder.file("viewer"), clock};

    std::vector<std::uint8_t> writes() const { return *recording.writes; }
    void hold(std::initializer_list<HandButton> buttons)
    {
        for (HandButton button : buttons)
            viewer.press(button, 1000);
    }
};

TEST_F(ViewerSequencesTest, ScanWithLampOnKeepsTheLampAndLeavesSelectLinesAt11)
{
    viewer.writeData(kLampBit);
    std::uint8_t latch = kLampBit;
    std::uint8_t scanValue = 0;
    EXPECT_EQ(scan_hand_buttons(port, kDataRegister, latch, scanValue, clock).code, 0);
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0x02, 0x12, 0x22, 0x32}));
    EXPECT_EQ(latch, 0x32);
    EXPECT_EQ(scanValue, 0x32);
    EXPECT_EQ(*recording.reads, 5);
    EXPECT_TRUE(viewer.state().lamp);
    // The select lines steer only this program's reads: the viewer that
    // other programs see has the lamp alone.
    EXPECT_EQ(viewer.state().data, 0x02);
}

TEST_F(ViewerSequencesTest, ScanKeepsMotorAndBit7AndClearsBit6)
{
    std::uint8_t latch = 0xF3;
    std::uint8_t scanValue = 0;
    scan_hand_buttons(port, kDataRegister, latch, scanValue, clock);
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0x83, 0x93, 0xA3, 0xB3}));
    EXPECT_EQ(latch, 0xB3);
}

TEST_F(ViewerSequencesTest, ScanReturnsTheHighestCodeOfTheButtonsHeld)
{
    using enum HandButton;
    const struct {
        const char* name;
        std::initializer_list<HandButton> held;
        int code;
    } cases[] = {
        {"nothing", {}, 0},
        {"next", {Next}, 1},
        {"language 1", {Language1}, 2},
        {"language 2", {Language2}, 3},
        {"language 3", {Language3}, 4},
        {"language 4", {Language4}, 5},
        {"next and language 2", {Next, Language2}, 3},
        {"languages 1 and 3", {Language1, Language3}, 4},
        {"everything", {Next, Language1, Language2, Language3, Language4}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        viewer.reset(10, 0);
        hold(c.held);
        std::uint8_t latch = 0;
        std::uint8_t scanValue = 0;
        EXPECT_EQ(scan_hand_buttons(port, kDataRegister, latch, scanValue, clock).code, c.code);
        EXPECT_EQ(viewer.state().data & 0x30, 0) << "the select lines stay with the program";
        EXPECT_EQ(latch, 0x30);
    }
}

TEST_F(ViewerSequencesTest, DrumAtZeroIsLeftAloneWithoutAMotorWrite)
{
    viewer.reset(10, 0);
    const Micros start = clock.now();
    EXPECT_EQ(run_drum_to_zero(port, kDataRegister, clock).end, SequenceEnd::AlreadyAtZero);
    EXPECT_TRUE(writes().empty());
    EXPECT_LT(clock.now() - start, Millis(1));
    EXPECT_FALSE(viewer.state().motor);
}

TEST_F(ViewerSequencesTest, DrumAwayFromZeroTurnsUntilTheSensorSeesZero)
{
    const struct {
        int slides;
        int slide;
    } cases[] = {{10, 1}, {10, 9}, {14, 3}, {17, 8}, {21, 1}, {21, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.slide) + " of " + std::to_string(c.slides));
        viewer.reset(c.slides, c.slide);
        recording.writes->clear();
        const Micros start = clock.now();
        EXPECT_EQ(run_drum_to_zero(port, kDataRegister, clock).end, SequenceEnd::Done);
        const Micros took = clock.now() - start;
        EXPECT_EQ(writes(), (std::vector<std::uint8_t>{kMotorBit, 0}));
        const ViewerState state = viewer.state();
        EXPECT_EQ(state.slide, 0);
        EXPECT_TRUE(state.atZero);
        EXPECT_FALSE(state.motor);
        EXPECT_FALSE(state.lamp);
        const Micros turn = Millis((c.slides - c.slide) * SimulatedViewer::kMotorStepMs);
        EXPECT_GE(took, turn);
        EXPECT_LT(took, turn + Millis(2));
    }
}

TEST_F(ViewerSequencesTest, SensorThatNeverSeesZeroGivesUpAfterTheLimitWithMotorOff)
{
    // Zero bits always high, as with a broken sensor; each read costs the
    // time a port access takes, as a real one does.
    auto writes = std::make_shared<std::vector<std::uint8_t>>();
    PortLibrary stuck;
    stuck.loaded = true;
    stuck.readPort = [this](std::uint16_t) -> std::uint16_t {
        clock.sleep(SimulatedViewer::kDefaultAccessCost);
        return 0x30;
    };
    stuck.writePort = [writes](std::uint16_t, std::uint16_t value) {
        writes->push_back(static_cast<std::uint8_t>(value));
    };

    const Micros start = clock.now();
    EXPECT_EQ(run_drum_to_zero(stuck, kDataRegister, clock).end, SequenceEnd::ZeroNotReached);
    const Micros took = clock.now() - start;
    EXPECT_GE(took, kZeroSearchLimit);
    EXPECT_LT(took, kZeroSearchLimit + Millis(1));
    EXPECT_EQ(*writes, (std::vector<std::uint8_t>{kMotorBit, 0}));
}

TEST_F(ViewerSequencesTest, AdvanceWithLampOffBringsTheNextSlideAndLeavesTheLampOn)
{
    viewer.reset(14, 4);
    const Micros start = clock.now();
    advance_one_slide(port, kDataRegister, clock);
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0x03, 0x02}));
    EXPECT_GE(clock.now() - start, Millis(600));
    EXPECT_LT(clock.now() - start, Millis(601));
    const ViewerState state = viewer.state();
    EXPECT_EQ(state.slide, 5);
    EXPECT_TRUE(state.lamp);
    EXPECT_FALSE(state.motor);
}

TEST_F(ViewerSequencesTest, AFullTurnOfPulsesComesBackToZero)
{
    for (int slides : {10, 14, 17, 21}) {
        SCOPED_TRACE(slides);
        viewer.reset(slides, 0);
        for (int pulse = 1; pulse < slides; ++pulse) {
            advance_one_slide(port, kDataRegister, clock);
            ASSERT_EQ(viewer.state().slide, pulse);
        }
        advance_one_slide(port, kDataRegister, clock);
        EXPECT_TRUE(viewer.state().atZero);
    }
}

TEST_F(ViewerSequencesTest, LampSwitchesWriteWholeValues)
{
    viewer.writeData(0x33);
    switch_lamp_on(port, kDataRegister, clock);
    EXPECT_EQ(viewer.state().data, 0x02);
    switch_all_off(port, kDataRegister, clock);
    EXPECT_EQ(viewer.state().data, 0x00);
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0x02, 0x00}));
}

// A stop request that comes once the clock has reached `at`.
StopRequested stop_at(const Clock& clock, Micros at)
{
    return [&clock, at] { return clock.now() >= at; };
}

TEST_F(ViewerSequencesTest, AStopDuringTheMotorPulseSwitchesTheMotorOffAtOnceAndKeepsTheLamp)
{
    viewer.reset(10, 4);
    const Micros askedAt = clock.now() + Millis(250);
    const SequenceOutcome outcome = advance_one_slide(port, kDataRegister, clock, stop_at(clock, askedAt));
    EXPECT_EQ(outcome.end, SequenceEnd::Stopped);
    EXPECT_EQ(writes(), (std::vector<std::uint8_t>{0x03, 0x02}));
    EXPECT_LT(clock.now() - askedAt, Millis(100));
    EXPECT_FALSE(viewer.state().motor);
    EXPECT_TRUE(viewer.state().lamp);
}

TEST_F(ViewerSequencesTest, AStopDuringTheReturnToZeroSwitchesTheMotorOffAtOnce)
{
    for (int askedAfterMs : {200, 3000}) {  // while settling, while the drum turns
        SCOPED_TRACE(askedAfterMs);
        viewer.reset(21, 1);
        recording.writes->clear();
        const Micros askedAt = clock.now() + Millis(askedAfterMs);
        const SequenceOutcome outcome = return_to_zero(port, kDataRegister, clock, stop_at(clock, askedAt));
        EXPECT_EQ(outcome.end, SequenceEnd::Stopped);
        EXPECT_LT(clock.now() - askedAt, Millis(100));
        EXPECT_EQ(writes().back(), 0);
        EXPECT_FALSE(viewer.state().motor);
        EXPECT_FALSE(viewer.state().atZero);
    }
}

TEST_F(ViewerSequencesTest, AProgramAlreadyEndingSendsNothing)
{
    const StopRequested ending = [] { return true; };
    std::uint8_t latch = 0;
    std::uint8_t scanValue = 0;
    EXPECT_EQ(advance_one_slide(port, kDataRegister, clock, ending).end, SequenceEnd::Stopped);
    EXPECT_EQ(return_to_zero(port, kDataRegister, clock, ending).end, SequenceEnd::Stopped);
    EXPECT_EQ(switch_lamp_on(port, kDataRegister, clock, ending).end, SequenceEnd::Stopped);
    EXPECT_EQ(scan_hand_buttons(port, kDataRegister, latch, scanValue, clock, ending).outcome.end,
              SequenceEnd::Stopped);
    EXPECT_TRUE(writes().empty());
}

// A port whose status reads start failing after `goodReads` reads, as a
// device that is unplugged in use does.
PortLibrary failing_after(const PortLibrary& inner, int goodReads, std::shared_ptr<std::vector<std::uint8_t>> writes)
{
    PortLibrary port;
    port.loaded = true;
    auto left = std::make_shared<int>(goodReads);
    port.readChecked = [inner, left](std::uint16_t address) -> RegisterRead {
        if ((*left)-- > 0)
            return inner.readRegister(address);
        return {std::nullopt, "cannot read the status register: No such device"};
    };
    port.readPort = [](std::uint16_t) -> std::uint16_t { return 0xFF; };  // what a failed read used to give
    port.writePort = [inner, writes](std::uint16_t address, std::uint16_t value) {
        writes->push_back(static_cast<std::uint8_t>(value));
        inner.writePort(address, value);
    };
    return port;
}

TEST_F(ViewerSequencesTest, AFailedReadInTheReturnToZeroIsAPortFaultWithTheMotorOff)
{
    for (int goodReads : {0, 1, 50}) {
        SCOPED_TRACE(goodReads);
        viewer.reset(10, 5);
        auto written = std::make_shared<std::vector<std::uint8_t>>();
        const PortLibrary failing = failing_after(simulated, goodReads, written);
        const Micros start = clock.now();
        const SequenceOutcome outcome = run_drum_to_zero(failing, kDataRegister, clock);
        EXPECT_EQ(outcome.end, SequenceEnd::PortFault);
        EXPECT_EQ(outcome.problem, "cannot read the status register: No such device");
        EXPECT_EQ(written->back(), 0);
        EXPECT_FALSE(viewer.state().motor);
        EXPECT_LT(clock.now() - start, Millis(100));  // not the whole time limit
    }
}

TEST_F(ViewerSequencesTest, AFailedReadInTheScanIsNoButtonAndLeavesTheMotorOff)
{
    for (int goodReads : {0, 2}) {
        SCOPED_TRACE(goodReads);
        auto written = std::make_shared<std::vector<std::uint8_t>>();
        const PortLibrary failing = failing_after(simulated, goodReads, written);
        std::uint8_t latch = kLampBit | kMotorBit;
        std::uint8_t scanValue = 0;
        const HandButtonScan scan = scan_hand_buttons(failing, kDataRegister, latch, scanValue, clock);
        EXPECT_EQ(scan.code, 0);
        EXPECT_EQ(scan.outcome.end, SequenceEnd::PortFault);
        EXPECT_EQ(latch & kMotorBit, 0);
        EXPECT_EQ(written->back() & kMotorBit, 0);
        EXPECT_TRUE(viewer.state().lamp);
    }
}

TEST_F(ViewerSequencesTest, ASequenceWaitsForAnotherProgramsSequenceAtMostTheLimit)
{
    viewer.reset(10, 4);
    const PortClaim other = viewer.claimSequence(clock, {});
    ASSERT_TRUE(other.held());
    const Micros start = clock.now();
    const SequenceOutcome outcome = advance_one_slide(port, kDataRegister, clock);
    EXPECT_EQ(outcome.end, SequenceEnd::PortBusy);
    EXPECT_NE(outcome.problem.find("held the simulated viewer"), std::string::npos) << outcome.problem;
    EXPECT_GE(clock.now() - start, kPortClaimLimit);
    EXPECT_LT(clock.now() - start, kPortClaimLimit + Millis(10));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(viewer.state().slide, 4);
}

TEST_F(ViewerSequencesTest, AStopEndsTheWaitForTheViewer)
{
    const PortClaim other = viewer.claimSequence(clock, {});
    const Micros askedAt = clock.now() + Millis(300);
    EXPECT_EQ(advance_one_slide(port, kDataRegister, clock, stop_at(clock, askedAt)).end, SequenceEnd::Stopped);
    EXPECT_LT(clock.now() - askedAt, Millis(100));
    EXPECT_TRUE(writes().empty());
}

TEST_F(ViewerSequencesTest, TheViewerIsFreeAgainOnceASequenceEnds)
{
    viewer.reset(10, 4);
    advance_one_slide(port, kDataRegister, clock);
    EXPECT_TRUE(viewer.claimSequence(clock, {}).held());
    EXPECT_EQ(viewer.state().slide, 5);
}

TEST(ViewerSequencesUnbound, PortWithoutEntriesReadsZeroAndIgnoresWrites)
{
    // A failed binding: the sequences run without calling anything.
    VirtualClock clock;
    const PortLibrary none;
    std::uint8_t latch = 2;
    std::uint8_t scanValue = 0;
    EXPECT_EQ(scan_hand_buttons(none, kDataRegister, latch, scanValue, clock).code, 0);
    EXPECT_EQ(latch, 0x32);
    EXPECT_EQ(run_drum_to_zero(none, kDataRegister, clock).end, SequenceEnd::AlreadyAtZero);
    advance_one_slide(none, kDataRegister, clock);
    EXPECT_EQ(clock.now(), Millis(600));
}

}  // namespace
}  // namespace velmora::device
