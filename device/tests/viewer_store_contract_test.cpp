// The viewer in memory and the viewer in its state file are one driver over
// two stores: the engine's tests run on the first, the programs on the
// second. One port script runs on both here and must read the same values
// at the same clock times, and the port must have the same shape (checked
// reads, the claim), so that what the tests pass is what the programs do.

#include "device/memory_viewer.h"
#include "device/simulated_viewer.h"

#include "core/clock.h"
#include "device/backends.h"
#include "device/port_library.h"
#include "device/tests/temp_folder.h"
#include "device/viewer_sequences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::device {
namespace {

using testing::TempFolder;

// One viewer under test: the port a program binds, and the viewer as a
// person (or viewer_sim) sees it.
struct Bound {
    std::shared_ptr<ViewerDriver> viewer;
    PortLibrary port;
};

struct Store {
    const char* name;
    std::function<Bound(Clock&, const TempFolder&)> bind;
};

const Store kStores[] = {
    {"in memory",
     [](Clock& clock, const TempFolder&) {
         auto viewer = std::make_shared<MemoryViewer>(clock);
         return Bound{viewer, bind_memory_viewer(viewer)};
     }},
    {"in a file",
     [](Clock& clock, const TempFolder& folder) {
         // The port of a program and, beside it, another program's view.
         PortLibrary port = bind_simulated_viewer(folder.file("viewer"), clock);
         return Bound{std::make_shared<SimulatedViewer>(folder.file("viewer"), clock), std::move(port)};
     }},
};

// What the port gave, at what time, and what the viewer showed meanwhile.
struct Trace {
    std::vector<std::string> events;
    bool operator==(const Trace&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Trace& trace)
{
    for (const std::string& event : trace.events)
        out << event << '\n';
    return out;
}

// `inner` with every read and write noted in `trace`.
PortLibrary traced(const PortLibrary& inner, Trace& trace, const Clock& clock)
{
    PortLibrary port = inner;
    port.readChecked = [inner, &trace, &clock](std::uint16_t address) {
        const RegisterRead read = inner.readRegister(address);
        trace.events.push_back(std::to_string(clock.now().count()) + " R " + std::to_string(address) + " " +
                               (read.value ? std::to_string(*read.value) : "failed: " + read.problem));
        return read;
    };
    port.readPort = [read = port.readChecked](std::uint16_t address) -> std::uint16_t {
        return read(address).value.value_or(0);
    };
    port.writePort = [inner, &trace, &clock](std::uint16_t address, std::uint16_t value) {
        trace.events.push_back(std::to_string(clock.now().count()) + " W " + std::to_string(address) + " " +
                               std::to_string(value));
        inner.writePort(address, value);
    };
    return port;
}

std::string shown(ViewerDriver& viewer, const Clock& clock)
{
    const ViewerState state = viewer.state();
    std::string text = std::to_string(clock.now().count()) + " slides " + std::to_string(state.slides) + " slide " +
                       std::to_string(state.slide) + " data " + std::to_string(state.data) + " held";
    for (bool held : state.held)
        text += held ? " 1" : " 0";
    return text;
}

// The script: every sequence of the programs, visitors' presses, the drum
// turning with nobody reading, and the addresses where nothing answers.
Trace run_script(const Store& store)
{
    TempFolder folder;
    VirtualClock clock{Micros(5'000'000)};
    const Bound bound = store.bind(clock, folder);
    ViewerDriver& viewer = *bound.viewer;
    Trace trace;
    const PortLibrary port = traced(bound.port, trace, clock);
    auto note = [&] { trace.events.push_back(shown(viewer, clock)); };
    auto outcome = [&](const SequenceOutcome& ended) {
        trace.events.push_back("end " + std::to_string(static_cast<int>(ended.end)) + " " + ended.problem);
    };

    note();
    viewer.reset(14, 12);
    note();
    outcome(run_drum_to_zero(port, kDataRegister, clock));
    note();
    outcome(switch_lamp_on(port, kDataRegister, clock));
    for (int step = 0; step < 3; ++step) {
        outcome(advance_one_slide(port, kDataRegister, clock));
        note();
    }

    std::uint8_t latch = kLampBit;
    std::uint8_t scanValue = 0;
    auto scan = [&] {
        const HandButtonScan found = scan_hand_buttons(port, kDataRegister, latch, scanValue, clock);
        trace.events.push_back("scan " + std::to_string(found.code));
        outcome(found.outcome);
    };
    viewer.press(HandButton::Next, 200);
    note();
    scan();
    viewer.press(HandButton::Language3, 200);
    scan();
    clock.sleep(Millis(300));
    note();
    scan();

    // The motor left running while nobody reads: the drum turns all the same.
    port.write(kDataRegister, kLampBit | kMotorBit);
    clock.sleep(Millis(1500));
    note();
    port.write(kDataRegister, kLampBit);
    note();
    outcome(return_to_zero(port, kDataRegister, clock));
    note();

    // Only the status register reads, only the data register writes.
    for (std::uint16_t address :
         {std::uint16_t{0}, std::uint16_t{kDataRegister}, std::uint16_t{kDataRegister + 2}, std::uint16_t{0x279}})
        port.readRegister(address);
    port.write(kDataRegister + 1, kMotorBit);
    port.write(0x278, kMotorBit);
    note();
    outcome(switch_all_off(port, kDataRegister, clock));
    note();
    return trace;
}

TEST(ViewerStores, OnePortScriptReadsTheSameOnBothStores)
{
    const Trace inMemory = run_script(kStores[0]);
    const Trace inAFile = run_script(kStores[1]);
    EXPECT_EQ(inMemory, inAFile);

    // The script did what it means to: the drum went to zero and on by three,
    // both buttons were found, and the return to zero came home.
    auto has = [&inMemory](const std::string& part) {
        for (const std::string& event : inMemory.events)
            if (event.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(" slides 14 slide 3 "));
    EXPECT_TRUE(has("scan 1"));
    EXPECT_TRUE(has("scan 4"));
    EXPECT_TRUE(has(" slide 0 data 0 "));
    EXPECT_EQ(inMemory.events.back().substr(inMemory.events.back().find(' ')),
              " slides 14 slide 0 data 0 held 0 0 0 0 0");
}

TEST(ViewerStores, BothPortsHaveTheSameShape)
{
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        TempFolder folder;
        VirtualClock clock;
        const PortLibrary port = store.bind(clock, folder).port;
        EXPECT_TRUE(port.complete());
        EXPECT_TRUE(port.problem.empty()) << port.problem;
        EXPECT_TRUE(port.backEnd);
        EXPECT_TRUE(port.readChecked) << "reads that can fail say so";
        EXPECT_TRUE(port.claim) << "a sequence holds the viewer";
    }
}

TEST(ViewerStores, AHeldViewerMakesAnotherSequenceWaitTheLimitThenSaysWhy)
{
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        TempFolder folder;
        VirtualClock clock;
        const Bound bound = store.bind(clock, folder);
        bound.viewer->reset(10, 4);
        PortClaim other = bound.viewer->claimSequence(clock, {});
        ASSERT_TRUE(other.held()) << other.problem;

        const Micros start = clock.now();
        const SequenceOutcome busy = advance_one_slide(bound.port, kDataRegister, clock);
        EXPECT_EQ(busy.end, SequenceEnd::PortBusy);
        EXPECT_NE(busy.problem.find("has held the simulated viewer"), std::string::npos) << busy.problem;
        EXPECT_NE(busy.problem.find("for 25 s"), std::string::npos) << busy.problem;
        EXPECT_GE(clock.now() - start, kPortClaimLimit);
        EXPECT_LT(clock.now() - start, kPortClaimLimit + Millis(10));
        EXPECT_EQ(bound.viewer->state().data, 0) << "nothing sent";

        // A stop ends the wait at once.
        const Micros askedAt = clock.now() + Millis(300);
        const StopRequested stop = [&clock, askedAt] { return clock.now() >= askedAt; };
        EXPECT_EQ(advance_one_slide(bound.port, kDataRegister, clock, stop).end, SequenceEnd::Stopped);
        EXPECT_LT(clock.now() - askedAt, Millis(10));

        // Once the hold goes, the next sequence has the viewer at once.
        other = {};
        const Micros freed = clock.now();
        EXPECT_TRUE(bound.port.claimForSequence(clock, {}).held());
        EXPECT_EQ(clock.now(), freed);
        EXPECT_EQ(advance_one_slide(bound.port, kDataRegister, clock).end, SequenceEnd::Done);
        EXPECT_EQ(bound.viewer->state().slide, 5);
    }
}

TEST(ViewerStores, AHoldOutlivesItsViewerAndAClaimOfAClosedViewerSaysSo)
{
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        TempFolder folder;
        VirtualClock clock;
        PortClaim held;
        PortLibrary::ClaimEntry claim;
        {
            Bound bound = store.bind(clock, folder);
            claim = bound.port.claim;
            held = claim(clock, {});
            ASSERT_TRUE(held.held());
        }
        held = {};
        const PortClaim closed = claim(clock, {});
        EXPECT_FALSE(closed.held());
        EXPECT_EQ(closed.problem, "the simulated viewer is closed");
    }
}

}  // namespace
}  // namespace velmora::device
