// The viewer held in memory, on its own. That it answers as the one in a
// file does is viewer_store_contract_test.cpp's.

#include "device/memory_viewer.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace velmora::device {
namespace {

TEST(MemoryViewer, RefusesADrumThatCannotBe)
{
    VirtualClock clock;
    MemoryViewer viewer(clock);
    EXPECT_THROW(viewer.reset(0, 0), std::invalid_argument);
    EXPECT_THROW(viewer.reset(10, 10), std::invalid_argument);
    EXPECT_EQ(viewer.state().slides, 10);
}

// Virtual time whose pauses count, and are worth taking from a millisecond
// on, as on the steady clock.
class PausesCountingClock final : public Clock {
public:
    Micros now() const override { return time_.now(); }
    void sleep(Micros duration) override
    {
        pauses.push_back(duration);
        time_.sleep(duration);
    }
    Micros shortestWorthwhilePause() const override { return Micros(1000); }

    std::vector<Micros> pauses;

private:
    VirtualClock time_;
};

// On a real clock each pause costs a thread switch: a poll of the hand
// buttons (nine accesses of 100 µs) pauses once a millisecond of them,
// not nine times, and reads the drum as it stands meanwhile.
TEST(MemoryViewer, GathersTheAccessTimeIntoPausesWorthTaking)
{
    PausesCountingClock clock;
    MemoryViewer viewer(clock);
    viewer.press(HandButton::Next, 500);
    for (int access = 1; access <= 9; ++access)
        EXPECT_NE(viewer.readStatus() & kNextSlideButtonBit, 0) << "access " << access;
    EXPECT_TRUE(clock.pauses.empty());
    EXPECT_EQ(clock.now(), Micros(0));

    viewer.writeData(kLampBit);
    EXPECT_EQ(clock.pauses, std::vector<Micros>{Micros(1000)}) << "ten accesses, one pause of all their time";
    EXPECT_TRUE(viewer.state().lamp);
    for (int access = 1; access <= 10; ++access)
        viewer.readStatus();
    EXPECT_EQ(clock.pauses.size(), 2u);
    EXPECT_EQ(clock.now(), Micros(2000));
}

}  // namespace
}  // namespace velmora::device
