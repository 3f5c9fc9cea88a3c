// The companions' command logic, in virtual time against a recording port:
// which values reach which register, when, and what a program reports when
// the port is incomplete or the drum never finds its zero position.

#include "companions/companion.h"
#include "core/clock.h"
#include "device/viewer_sequences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::companions {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One port access with the virtual time at which it began. RecordingViewer records before it
// sleeps, so the 1 ms cost of a call shows only in the time of the next entry.
struct PortCall {
    std::int64_t atMs;
    char kind;  // 'W' write, 'R' read
    std::uint16_t address;
    std::uint16_t value;
    bool operator==(const PortCall&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PortCall's namespace;
// without it a failed comparison would print raw bytes.
void PrintTo(const PortCall& call, std::ostream* out)
{
    *out << call.kind << " " << call.address << " " << call.value << " @" << call.atMs << "ms";
}

PortCall written(std::int64_t atMs, std::uint16_t value)
{
    return {atMs, 'W', 888, value};
}

// A viewer behind a complete port: the drum stands `readsUntilZero` status
// reads (with the motor on) away from its zero position; -1 never gets there.
// Every access costs 1 ms of virtual time, so a polling loop moves the clock.
struct RecordingViewer {
    VirtualClock clock;
    std::vector<PortCall> calls;
    int readsUntilZero = 0;
    // The last value written to 888. Its bit 0 is the motor, which decides whether a status read
    // moves the drum.
    std::uint16_t data = 0;

    // The returned functions keep a pointer to this viewer, so it must outlive the library and
    // stay where it is.
    device::PortLibrary port()
    {
        device::PortLibrary library;
        library.loaded = true;
        library.readPort = [this](std::uint16_t address) -> std::uint16_t {
            std::uint16_t value = 0x1207;  // noise in the high byte and the unwired bits
            if (address == 889) {
                // The position is judged before the countdown: with readsUntilZero at 5, five
                // reads with the motor on still return 0x1237 and the sixth returns 0x1207. Reads
                // with the motor off return 0x1237 and count nothing.
                const bool atZero = readsUntilZero == 0;
                if (!atZero) {
                    value |= 0x30;
                    // The test for > 0 leaves -1 as it is, so that drum stays away from zero
                    // however many reads follow.
                    if ((data & 0x01) && readsUntilZero > 0)
                        --readsUntilZero;
                }
            }
            calls.push_back({clock.nowMs(), 'R', address, value});
            clock.sleep(Millis(1));
            return value;
        };
        library.writePort = [this](std::uint16_t address, std::uint16_t value) {
            calls.push_back({clock.nowMs(), 'W', address, value});
            if (address == 888)
                data = value;
            clock.sleep(Millis(1));
        };
        return library;
    }

    std::vector<PortCall> writes() const
    {
        std::vector<PortCall> result;
        for (const PortCall& call : calls) {
            if (call.kind == 'W')
                result.push_back(call);
        }
        return result;
    }
};

TEST(CompanionCommand, LampAndSlideCommandsWriteTheirValuesAtTheirTimes)
{
    struct Case {
        const CompanionProgram* program;
        std::vector<PortCall> writes;
    };
    // In the step_ahead case the value 3 turns motor and lamp on at 0 ms; that write costs 1 ms
    // and the pulse lasts 600 ms, so the 2 lands at 601.
    const Case cases[] = {
        {&kLightUp, {written(0, 2)}},
        {&kLightOut, {written(0, 0)}},
        // The motor pulse is timed from the first write: 600 ms later the motor stops, lamp stays on.
        {&kStepAhead, {written(0, 3), written(601, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program->executable);
        // A new viewer for each case starts the clock at 0 with no calls recorded, which the
        // expected times count on.
        RecordingViewer viewer;
        const Outcome outcome = send_command(*c.program, viewer.port(), viewer.clock);
        EXPECT_EQ(outcome.exitCode, kDone);
        EXPECT_EQ(outcome.message, "");
        EXPECT_EQ(viewer.calls, c.writes) << "no reads, nothing else written";
    }
}

TEST(CompanionCommand, GoHomeAtZeroSwitchesOffWaitsAndRunsNoMotor)
{
    RecordingViewer viewer;
    viewer.readsUntilZero = 0;
    const Outcome outcome = send_command(kGoHome, viewer.port(), viewer.clock);
    EXPECT_EQ(outcome.exitCode, kDone);
    // The write costs 1 ms and the settling pause 500 ms, which puts the single read at 501. In
    // 0x1207 bits 4 and 5 are clear, the reading for the zero position.
    EXPECT_THAT(viewer.calls, ElementsAre(written(0, 0), PortCall{501, 'R', 889, 0x1207}));
}

TEST(CompanionCommand, GoHomeAwayFromZeroRunsTheMotorUntilTheSensorReportsZero)
{
    RecordingViewer viewer;
    // The first status read comes with the motor still off and does not count, so all five steps
    // of the countdown fall after the write of 1.
    viewer.readsUntilZero = 5;
    const Outcome outcome = send_command(kGoHome, viewer.port(), viewer.clock);
    EXPECT_EQ(outcome.exitCode, kDone);
    EXPECT_EQ(outcome.message, "");
    const std::vector<PortCall> writes = viewer.writes();
    // Stops the test here on a wrong count, because the indexing below would read past the end of
    // a shorter vector.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], written(0, 0));
    EXPECT_EQ(writes[1].value, 1) << "motor on, lamp off";
    EXPECT_GE(writes[1].atMs, 500) << "only after the settling pause";
    EXPECT_EQ(writes[2].value, 0) << "motor off once at zero";
    EXPECT_EQ(viewer.readsUntilZero, 0);
}

TEST(CompanionCommand, GoHomeGivesUpAtTheTimeLimitWithTheMotorOff)
{
    RecordingViewer viewer;
    viewer.readsUntilZero = -1;
    const Outcome outcome = send_command(kGoHome, viewer.port(), viewer.clock);
    EXPECT_EQ(outcome.exitCode, kZeroNotReached);
    EXPECT_THAT(outcome.message, HasSubstr("go_home: the viewer did not reach its zero position"));
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
    const std::vector<PortCall> writes = viewer.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().value, 0) << "the motor must not keep running";
    // The lower bound shows that the search used its whole limit after the 500 ms pause; the 100
    // ms above it leave room for the accesses, which cost 1 ms each.
    EXPECT_GE(viewer.clock.now(), Millis(500) + device::kZeroSearchLimit);
    EXPECT_LT(viewer.clock.now(), Millis(500) + device::kZeroSearchLimit + Millis(100));
}

TEST(CompanionCommand, AnIncompletePortSendsNothingAndSaysWhy)
{
    struct Case {
        const char* name;
        bool loaded;
        bool hasRead;
        bool hasWrite;
        std::string problem;
        std::string expectedMessage;
    };
    // The last two cases are about the message text: an empty problem gets a default reason, and a
    // line break inside one becomes a space, so the message stays on one line.
    const Case cases[] = {
        {"library missing", false, false, false, "INPOUT32.DLL could not be loaded (error 126)",
         "INPOUT32.DLL could not be loaded (error 126)"},
        {"no write entry", true, true, false, "INPOUT32.DLL has no entry point Out32",
         "INPOUT32.DLL has no entry point Out32"},
        {"no read entry", true, false, true, "INPOUT32.DLL has no entry point Inp32",
         "INPOUT32.DLL has no entry point Inp32"},
        {"no reason given", false, false, false, "", "the port could not be bound"},
        {"reason over two lines", false, false, false, "first\nsecond", "first second"},
    };
    for (const CompanionProgram* program : {&kLightUp, &kLightOut, &kGoHome, &kStepAhead}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program->executable) + ": " + c.name);
            VirtualClock clock;
            int entryCalls = 0;
            device::PortLibrary port;
            port.loaded = c.loaded;
            port.problem = c.problem;
            // The comma expression counts the call, then returns 0x30, the bits of a drum away
            // from zero.
            if (c.hasRead)
                port.readPort = [&](std::uint16_t) -> std::uint16_t { return ++entryCalls, 0x30; };
            if (c.hasWrite)
                port.writePort = [&](std::uint16_t, std::uint16_t) { ++entryCalls; };

            const Outcome outcome = send_command(*program, port, clock);
            EXPECT_EQ(outcome.exitCode, kPortNotBound);
            EXPECT_EQ(outcome.message, std::string(program->executable) + ": " + c.expectedMessage);
            EXPECT_EQ(entryCalls, 0) << "a half-bound port is not used at all";
            // A clock still at 0 shows that the port is checked before go_home's settling pause,
            // not after it.
            EXPECT_EQ(clock.now(), Micros(0)) << "ends at once";
        }
    }
}

}  // namespace
}  // namespace velmora::companions
