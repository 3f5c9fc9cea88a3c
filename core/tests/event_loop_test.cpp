/*
 * Checks how an EventLoop orders and times timer ticks, posted handlers and after-each hooks, and
 * how it carries on when one of them throws. The fixture tests run on a VirtualClock: sleeping and
 * runFor move its time forward, so that tick times can be compared to the millisecond. Handlers
 * append to a list that is compared whole at the end, which fixes the order as well as the count.
 * The EventLoopThread tests take a SteadyClock and a second thread instead, most of them handing
 * results across through promises.
 */
#include "core/event_loop.h"
#include "core/operator_error.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

class EventLoopTest : public ::testing::Test {
protected:
    std::int64_t ms() const { return clock.nowMs(); }

    VirtualClock clock;
    EventLoop loop{clock};
    std::vector<std::int64_t> ticks;
};

TEST_F(EventLoopTest, TimerTicksEveryIntervalFromTheMomentItIsSwitchedOn)
{
    Timer timer(clock, 250, [&] { ticks.push_back(ms()); });
    loop.addTimer(timer);
    clock.sleep(Millis(10));
    timer.setEnabled(true);
    loop.runFor(Millis(1000));
    // Switched on at 10 ms, so the ticks fall at 10 + 250 = 260 and so on; the last is due at
    // 1010, the very end of the run, and still counts.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{260, 510, 760, 1010}));
    EXPECT_EQ(ms(), 1010);
}

TEST_F(EventLoopTest, TicksMissedDuringABlockingHandlerAreNotMadeUp)
{
    Timer timer(clock, 100, [&] {
        ticks.push_back(ms());
        // The first tick starts at 100 and leaves the clock at 700, past the due times from 200
        // on. The later ticks must not block, or the rhythm after the pulse could not be seen.
        if (ticks.size() == 1)
            clock.sleepMs(600);  // a motor pulse
    });
    loop.addTimer(timer);
    timer.setEnabled(true);
    loop.runFor(Millis(1000));
    // One late tick right after the pulse, then the interval counts from it.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{100, 700, 800, 900, 1000}));
}

TEST_F(EventLoopTest, SwitchingTimersAndIntervalsRestartsOrKeepsTheRhythm)
{
    Timer timer(clock, 5000, [&] { ticks.push_back(ms()); });
    loop.addTimer(timer);
    timer.setEnabled(true);
    loop.runFor(Millis(1000));
    timer.setInterval(100);  // a new interval starts afresh
    loop.runFor(Millis(250));
    timer.setEnabled(true);  // already on: no change
    // Runs from 1250 to 1350. Had the second setEnabled(true) restarted the interval, the tick
    // would come at 1350 instead of 1300.
    loop.runFor(Millis(100));
    timer.setEnabled(false);
    loop.runFor(Millis(1000));
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1100, 1200, 1300}));
}

TEST_F(EventLoopTest, PostedEventsRunInOrderBeforeDueTicksAndEachIsFollowedByTheHook)
{
    std::vector<std::string> seen;
    Timer timer(clock, 100, [&] { seen.push_back("tick"); });
    loop.addTimer(timer);
    loop.addAfterEachHandler([&] { seen.push_back("hook"); });
    timer.setEnabled(true);
    loop.post([&] {
        seen.push_back("a");
        // Queued while a runs, so it goes behind b, which is already waiting.
        loop.post([&] { seen.push_back("c"); });
    });
    loop.post([&] { seen.push_back("b"); });
    loop.runFor(Millis(100));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "hook", "b", "hook", "c", "hook", "tick", "hook"}));
}

TEST_F(EventLoopTest, ARemovedTimerAndARemovedHookAreNeverCalledAgain)
{
    std::vector<std::string> seen;
    auto timer = std::make_unique<Timer>(clock, 100, [&] { seen.push_back("tick"); });
    loop.addTimer(*timer);
    const EventLoop::HookId hook = loop.addAfterEachHandler([&] { seen.push_back("hook"); });
    loop.addAfterEachHandler([&] { seen.push_back("other hook"); });
    timer->setEnabled(true);
    loop.runFor(Millis(100));
    // The timer leaves the loop before it is destroyed; the 300 ms run that follows would cover
    // three more ticks.
    loop.removeTimer(*timer);
    timer.reset();
    loop.removeAfterEachHandler(hook);
    loop.post([&] { seen.push_back("a"); });
    loop.runFor(Millis(300));
    EXPECT_EQ(seen, (std::vector<std::string>{"tick", "hook", "other hook", "a", "other hook"}));
}

TEST_F(EventLoopTest, AnErrorEscapingAHandlerEndsThatHandlerOnlyAndIsReported)
{
    std::vector<std::string> seen;
    std::vector<std::string> reports;
    loop.setErrorReport([&](const std::string& text) { reports.push_back(text); });
    loop.addAfterEachHandler([&] { seen.push_back("hook"); });
    Timer timer(clock, 100, [&] {
        seen.push_back("tick");
        throw std::out_of_range("tick failed");
    });
    loop.addTimer(timer);
    timer.setEnabled(true);
    loop.post([&] {
        seen.push_back("a");
        // Thrown after the push: what the handler did before the error stays, and the hook still
        // follows.
        throw std::runtime_error("\"abc\" is an invalid integer");
        seen.push_back("never");
    });
    loop.post([&] { throw 42; });  // not even an exception class
    loop.post([&] { seen.push_back("b"); });
    loop.runFor(Millis(200));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "hook", "hook", "b", "hook", "tick", "hook", "tick", "hook"}));
    // The report is what() of a standard exception; a thrown 42 has none and gets a fixed text.
    // The ticks at 100 and 200 report one each.
    EXPECT_EQ(reports, (std::vector<std::string>{"\"abc\" is an invalid integer", "Unknown error", "tick failed",
                                                 "tick failed"}));
    EXPECT_TRUE(timer.enabled());  // the timer keeps ticking
}

TEST_F(EventLoopTest, AnOperatorErrorIsReportedWholeEvenWithANulByte)
{
    std::vector<std::string> reports;
    loop.setErrorReport([&](const std::string& text) { reports.push_back(text); });
    // The length is given because a string made from the bare literal would end at the zero byte;
    // a report passed on as a C string would be cut there too.
    const std::string text("\"a\0b\" is an invalid integer", 26);
    loop.post([&] { throw OperatorError(text); });
    loop.runPending();
    EXPECT_EQ(reports, std::vector<std::string>{text});
}

TEST_F(EventLoopTest, AnErrorInTheHookIsReportedAndTheLoopGoesOn)
{
    std::vector<std::string> reports;
    int handled = 0;
    loop.setErrorReport([&](const std::string& text) { reports.push_back(text); });
    loop.addAfterEachHandler([&] { throw std::runtime_error("publishing failed"); });
    loop.post([&] { ++handled; });
    loop.post([&] { ++handled; });
    loop.runPending();
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(EventLoopThread, AnErrorOnTheLoopThreadNeverEndsTheProgram)
{
    SteadyClock clock;
    EventLoop loop(clock);
    std::promise<std::string> reported;
    std::promise<void> wentOn;
    loop.setErrorReport([&](const std::string& text) { reported.set_value(text); });
    std::thread engine([&] { loop.run(); });
    loop.post([] { throw std::logic_error("bad index"); });
    loop.post([&] { wentOn.set_value(); });
    EXPECT_EQ(reported.get_future().get(), "bad index");
    wentOn.get_future().get();
    // Stopped once both futures are in, and joined before the loop and the promises that the
    // thread uses go out of scope.
    loop.stop();
    engine.join();
}

TEST(EventLoopThread, RunsPostedEventsOnItsOwnThreadUntilStopped)
{
    SteadyClock clock;
    EventLoop loop(clock);
    std::promise<std::thread::id> ranOn;
    std::thread engine([&] { loop.run(); });
    const std::thread::id engineId = engine.get_id();
    loop.post([&] { ranOn.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(ranOn.get_future().get(), engineId);
    loop.stop();
    engine.join();
}

// A program asked to end while its engine thread is still starting: the
// stop comes before run(), and run() must still return (else the program
// waits for that thread for ever).
TEST(EventLoopThread, AStopBeforeRunIsNotLost)
{
    SteadyClock clock;
    EventLoop loop(clock);
    loop.stop();
    // The future from std::async waits in its destructor for the thread to end, so a run() that
    // never returned would hang the test at the closing brace.
    std::future<void> ran = std::async(std::launch::async, [&] { loop.run(); });
    const bool returned = ran.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned)
        loop.stop();  // lets the thread end, so that the test itself ends
    EXPECT_TRUE(returned) << "run() missed the stop() that came before it";
}

}  // namespace
}  // namespace velmora
