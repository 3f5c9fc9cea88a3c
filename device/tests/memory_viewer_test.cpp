// The viewer held in memory answers as the one in a file does: the engine's
// tests and the soak run on it, the programs on the file.

#include "device/memory_viewer.h"

#include "core/clock.h"
#include "device/backends.h"
#include "device/simulated_viewer.h"
#include "device/tests/temp_folder.h"
#include "device/viewer_sequences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::device {
namespace {

// Every register read and the viewer's state, after each step of a script.
struct Trace {
    std::vector<std::uint8_t> statuses;
    std::vector<int> slides;
    std::vector<std::uint8_t> data;
    bool operator==(const Trace&) const = default;
};

// One script of visitor presses and port sequences, run on any viewer.
template <typename Viewer>
Trace run_script(Viewer& viewer, const PortLibrary& port, VirtualClock& clock)
{
    Trace trace;
    auto note = [&] {
        trace.statuses.push_back(port.read(kDataRegister + 1));
        const ViewerState state = viewer.state();
        trace.slides.push_back(state.slide);
        trace.data.push_back(state.data);
    };
    viewer.reset(14, 12);
    note();
    EXPECT_EQ(run_drum_to_zero(port, kDataRegister, clock).end, SequenceEnd::Done);
    note();
    switch_lamp_on(port, kDataRegister, clock);
    for (int step = 0; step < 3; ++step) {
        advance_one_slide(port, kDataRegister, clock);
        note();
    }
    viewer.press(HandButton::Next, 200);
    note();
    viewer.press(HandButton::Language3, 200);
    std::uint8_t latch = 0x02;
    std::uint8_t scan = 0;
    trace.statuses.push_back(static_cast<std::uint8_t>(scan_hand_buttons(port, kDataRegister, latch, scan, clock).code));
    clock.sleep(Millis(300));
    note();
    switch_all_off(port, kDataRegister, clock);
    note();
    return trace;
}

TEST(MemoryViewer, AnswersAsTheViewerInAFileDoes)
{
    VirtualClock fileClock{Micros(5'000'000)};
    testing::TempFolder folder;
    SimulatedViewer fileViewer(folder.file("viewer"), fileClock);
    const PortLibrary filePort = bind_simulated_viewer(folder.file("viewer"), fileClock);

    VirtualClock memoryClock{Micros(5'000'000)};
    auto memoryViewer = std::make_shared<MemoryViewer>(memoryClock);
    const PortLibrary memoryPort = bind_memory_viewer(memoryViewer);

    const Trace fromFile = run_script(fileViewer, filePort, fileClock);
    const Trace fromMemory = run_script(*memoryViewer, memoryPort, memoryClock);
    EXPECT_EQ(fromMemory, fromFile);
    EXPECT_EQ(fromMemory.slides.back(), 3);
    // Each register access costs the same clock time.
    EXPECT_EQ(memoryClock.now(), fileClock.now());
}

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
