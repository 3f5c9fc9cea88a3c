/*
 * Checks on a virtual clock when LoopKeepAlive tells the service manager that the loop is alive,
 * and how long the manager can be left without word. Each test builds a RecordingNotifier, then a
 * LoopKeepAlive on the same clock and loop, and runs the loop. The usual measure is
 * longestSilence(), which counts from the notifier's creation to the present and so includes a gap
 * still open at the end.
 */
#include "core/loop_keep_alive.h"
#include "core/tests/recording_notifier.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using std::chrono::seconds;
using testing::RecordingNotifier;

constexpr Micros kWatchdog = seconds(30);

class LoopKeepAliveTest : public ::testing::Test {
protected:
    VirtualClock clock{seconds(1000)};
    EventLoop loop{clock};
};

TEST_F(LoopKeepAliveTest, AnIdleLoopSendsAKeepAliveEverySecond)
{
    RecordingNotifier manager(clock, kWatchdog);
    LoopKeepAlive keepAlive(clock, loop, manager);
    EXPECT_TRUE(keepAlive.active());
    loop.runFor(seconds(10));
    ASSERT_EQ(manager.keepAlives.size(), 11u);  // one at once, then one per second
    for (std::size_t i = 0; i < manager.keepAlives.size(); ++i)
        EXPECT_EQ(manager.keepAlives[i], seconds(1000) + seconds(i));
    EXPECT_EQ(manager.longestSilence(), seconds(1));
}

TEST_F(LoopKeepAliveTest, WithoutAWatchdogNothingIsSentAndNoTimerRuns)
{
    RecordingNotifier manager(clock, std::nullopt);
    LoopKeepAlive keepAlive(clock, loop, manager);
    EXPECT_FALSE(keepAlive.active());
    loop.post([] {});
    loop.runFor(seconds(60));
    EXPECT_TRUE(manager.keepAlives.empty());
}

TEST_F(LoopKeepAliveTest, AShortWatchdogGetsTwoKeepAlivesPerTimeout)
{
    RecordingNotifier manager(clock, Millis(600));
    LoopKeepAlive keepAlive(clock, loop, manager);
    // Half of the 600 ms timeout, since the usual second would come too late.
    EXPECT_EQ(keepAlive.interval(), Millis(300));
    loop.runFor(seconds(3));
    EXPECT_EQ(manager.longestSilence(), Millis(300));
}

// Handlers that block the loop, as the engine's handlers do.
TEST_F(LoopKeepAliveTest, BlockingHandlersDelayTheKeepAlivesByTheirOwnLengthOnly)
{
    struct Case {
        const char* what;
        std::vector<Micros> handlers;  // posted at once, each blocks this long
        Micros expectedSilence;
        bool trips;
    };
    // The watchdog trips at 30 s of silence or more, so 29 s passes. Two 20 s handlers make 40 s
    // together and pass only because a keep-alive leaves between them.
    const Case cases[] = {
        {"the end of a presentation: 1.5 s and a 20 s return to zero", {Millis(22'000)}, Millis(22'000), false},
        {"two returns to zero queued back to back", {seconds(20), seconds(20)}, seconds(20), false},
        {"a handler that blocks up to the timeout less the interval", {seconds(29)}, seconds(29), false},
        {"a port that never answers", {std::chrono::minutes(10)}, std::chrono::minutes(10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Silence counts from the notifier's creation, so each case gets its own clock, loop and
        // notifier.
        VirtualClock caseClock{seconds(1000)};
        EventLoop caseLoop{caseClock};
        RecordingNotifier manager(caseClock, kWatchdog);
        LoopKeepAlive keepAlive(caseClock, caseLoop, manager);
        for (Micros blocked : c.handlers)
            caseLoop.post([&caseClock, blocked] { caseClock.sleep(blocked); });
        caseLoop.runFor(seconds(5));
        caseLoop.runFor(seconds(5));
        EXPECT_EQ(manager.longestSilence(), c.expectedSilence);
        EXPECT_EQ(manager.watchdogWouldTrip(), c.trips);
    }
}

TEST_F(LoopKeepAliveTest, AHandlerPostedJustBeforeTheNextKeepAliveAddsAtMostOneInterval)
{
    RecordingNotifier manager(clock, kWatchdog);
    LoopKeepAlive keepAlive(clock, loop, manager);
    loop.runFor(Millis(1999));  // the last keep-alive left at 1 s
    loop.post([this] { clock.sleep(seconds(20)); });
    loop.runFor(seconds(2));
    // The handler starts at 1.999 s and blocks until 21.999 s; counted from the keep-alive at 1 s,
    // that makes 20.999 s.
    EXPECT_EQ(manager.longestSilence(), Millis(20'999));
    EXPECT_FALSE(manager.watchdogWouldTrip());
}

}  // namespace
}  // namespace velmora
