// What the console tells a service manager while it works: the status line
// and the watchdog's keep-alives from the engine's loop, in virtual time.

#include "console/service_status.h"
#include "core/tests/recording_notifier.h"
#include "show/tests/show_fixture.h"

namespace velmora::testing {
namespace {

using device::HandButton;
using Seconds = std::chrono::seconds;

constexpr Micros kWatchdog = Seconds(30);

class ServiceReporting : public ShowTest {
protected:
    RecordingNotifier manager{clock, kWatchdog};
    console::ServiceReporter reporter{clock, loop, console, manager};
};

TEST_F(ServiceReporting, TheStatusSaysWhatTheShowDoesAndChangesOnlyWithIt)
{
    configure({.mode = 4, .slides = 3, .changeInterval = 3});
    EXPECT_EQ(manager.statuses.back(), "Show stopped");
    startShow();
    EXPECT_EQ(manager.statuses.back(), "Show running: waiting for a visitor");
    run(Seconds(10));
    EXPECT_EQ(manager.statuses.size(), 2u);  // the poll ran 100 times and changed nothing

    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 2; }));
    EXPECT_EQ(manager.statuses.back(), "Show running: slide 2 of 3");
    ASSERT_TRUE(runUntil([&] { return !console.vars.presentationActive; }));
    EXPECT_EQ(manager.statuses.back(), "Show running: waiting for a visitor");

    click("Button6");
    EXPECT_EQ(manager.statuses.back(), "Show stopped");
    for (std::size_t i = 1; i < manager.statuses.size(); ++i)
        EXPECT_NE(manager.statuses[i], manager.statuses[i - 1]);
    EXPECT_FALSE(manager.watchdogWouldTrip());
}

TEST_F(ServiceReporting, AnAudioFaultIsInTheStatus)
{
    configure({.mode = 1, .slides = 3, .languages = 1, .viewTime = 2});
    addTrack(1, 1, 30.0);
    console.vars.trackTable.cell(1, 1) = "/tracks/missing.wav";
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.vars.audioFault; }));
    EXPECT_EQ(manager.statuses.back(), "Show halted: a sound track could not be played; start the show again");
}

// The engine's longest pauses come from the port. A viewer whose zero sensor
// never reports holds the loop for the whole 20 s search; a port that never
// answers holds it for good.
class ServiceWatchdogOnThePort : public ConsoleTest {
protected:
    // Binds a port whose every read of the status register takes `readTime`
    // and says "away from zero", then presses "Return to zero".
    void returnToZeroOnAPortWhoseReadsTake(Micros readTime)
    {
        portBinder = [readTime](Clock& portClock) {
            auto read = [&portClock, readTime](std::uint16_t) -> std::uint16_t {
                portClock.sleep(readTime);
                return 0x30;
            };
            return device::PortLibrary{true, read, [](std::uint16_t, std::uint16_t) {}, "", {}, {}, {}};
        };
        post([](console::Console& c) { c.viewer.bindPort(); });
        post([](console::Console& c) { c.click("Button8"); }, Seconds(5));
    }

    RecordingNotifier manager{clock, kWatchdog};
    console::ServiceReporter reporter{clock, loop, console, manager};
};

TEST_F(ServiceWatchdogOnThePort, AReturnToZeroThatGivesUpAfter20SecondsDoesNotTripTheWatchdog)
{
    returnToZeroOnAPortWhoseReadsTake(Micros(100));
    EXPECT_GE(manager.longestSilence(), Seconds(20));
    EXPECT_LT(manager.longestSilence(), Seconds(22));
    EXPECT_FALSE(manager.watchdogWouldTrip());
}

TEST_F(ServiceWatchdogOnThePort, APortThatNeverAnswersTripsTheWatchdog)
{
    returnToZeroOnAPortWhoseReadsTake(std::chrono::hours(1));
    EXPECT_TRUE(manager.watchdogWouldTrip());
}

TEST_F(ServiceWatchdogOnThePort, APortThatCannotBeBoundIsInTheStatus)
{
    portBinder = [](Clock&) {
        return device::PortLibrary{false, {}, {}, "/dev/parport0: permission denied", {}, {}, {}};
    };
    start();
    EXPECT_EQ(manager.statuses.back(), "Show stopped; no port: /dev/parport0: permission denied");
}

}  // namespace
}  // namespace velmora::testing
