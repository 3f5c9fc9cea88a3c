// The viewer held in memory, on its own. That it answers as the one in a
// file does is viewer_store_contract_test.cpp's.

#include "device/memory_viewer.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

}  // namespace
}  // namespace velmora::device
