// The lamp's burning time and the motor's steps, counted from the writes of
// the viewer sequences on the simulated viewer in virtual time.

#include "device/lamp_motor_counters.h"
#include "device/memory_viewer.h"
#include "device/viewer_sequences.h"

#include <gtest/gtest.h>

namespace velmora::device {
namespace {

class LampMotorCountersTest : public ::testing::Test {
protected:
    LampMotorCountersTest()
    {
        viewer->reset(10, 0);
        port = count_lamp_and_motor(bind_memory_viewer(viewer), counters, clock);
    }

    std::int64_t lampMs() const { return counters->lampMs(clock.now()); }

    VirtualClock clock{Micros(5'000'000)};
    std::shared_ptr<MemoryViewer> viewer = std::make_shared<MemoryViewer>(clock);
    std::shared_ptr<LampMotorCounters> counters = std::make_shared<LampMotorCounters>();
    PortLibrary port;
};

TEST_F(LampMotorCountersTest, LampTimeAcrossOnOffStepsAndTheReturnToZero)
{
    EXPECT_EQ(lampMs(), 0);
    switch_lamp_on(port, kDataRegister, clock);
    clock.sleepMs(1000);
    EXPECT_TRUE(counters->lampOn());
    EXPECT_EQ(lampMs(), 1000);  // a burn that goes on counts up to now

    // Two steps: the lamp stays on through each motor pulse.
    advance_one_slide(port, kDataRegister, clock);
    advance_one_slide(port, kDataRegister, clock);
    EXPECT_EQ(lampMs(), 1000 + 2 * kMotorPulseMs);
    EXPECT_EQ(counters->motorSteps(), 2);

    // The return to zero puts the lamp out first: its drive is dark.
    switch_all_off(port, kDataRegister, clock);
    const std::int64_t burnt = lampMs();
    const SequenceOutcome home = return_to_zero(port, kDataRegister, clock);
    ASSERT_EQ(home.end, SequenceEnd::Done);
    EXPECT_EQ(lampMs(), burnt);
    EXPECT_EQ(counters->motorSteps(), 3);  // the whole return is one step
    EXPECT_FALSE(counters->lampOn());
    clock.sleepMs(5000);
    EXPECT_EQ(lampMs(), burnt);

    switch_lamp_on(port, kDataRegister, clock);
    clock.sleepMs(250);
    EXPECT_EQ(lampMs(), burnt + 250);
    EXPECT_EQ(counters->lampSwitches(), 3);  // on, off, on
}

TEST_F(LampMotorCountersTest, TheHandButtonScanKeepsTheLampAsItIs)
{
    switch_lamp_on(port, kDataRegister, clock);
    std::uint8_t latch = kLampBit, scanValue = 0;
    for (int poll = 0; poll < 10; ++poll) {
        scan_hand_buttons(port, kDataRegister, latch, scanValue, clock);
        clock.sleepMs(100);
    }
    EXPECT_TRUE(counters->lampOn());
    EXPECT_EQ(counters->lampSwitches(), 1);
    EXPECT_EQ(counters->motorSteps(), 0);
    EXPECT_NEAR(lampMs(), 1000, 10);  // ten polls and the register accesses they cost
}

TEST_F(LampMotorCountersTest, APortThatCannotWriteCountsNothing)
{
    PortLibrary broken = count_lamp_and_motor(PortLibrary{}, counters, clock);
    EXPECT_FALSE(broken.writePort);
    broken.write(kDataRegister, kLampBit);
    clock.sleepMs(1000);
    EXPECT_EQ(lampMs(), 0);
}

}  // namespace
}  // namespace velmora::device
