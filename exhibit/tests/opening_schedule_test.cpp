// The console opened and closed by its opening hours, on the simulated
// viewer in virtual time. The wall clock runs with the virtual clock from a
// Monday afternoon in UTC (the time zones' own cases are the schedule's
// tests): 2026-12-21 16:58:00.

#include "exhibit/opening_schedule.h"
#include "schedule/local_clock.h"
#include "show/tests/show_fixture.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using device::HandButton;
using show::ShowState;

constexpr std::int64_t kMondayAt1658Ms = 1'797'872'280'000;  // 2026-12-21 16:58:00 UTC

// Every day 10:00-17:00.
schedule::OpeningHours every_day_ten_to_five(std::chrono::minutes grace = std::chrono::minutes(10))
{
    schedule::OpeningHours hours;
    for (schedule::DayHours& day : hours.weekdays)
        day = {schedule::Interval{10 * 60, 17 * 60}};
    hours.closeGrace = grace;
    return hours;
}

class OpeningScheduleTest : public ShowTest {
protected:
    OpeningScheduleTest()
    {
        if (const char* tz = std::getenv("TZ"))
            savedTz_ = tz;
        schedule::use_time_zone("UTC0");
        run(Micros(1'000'000));  // the start-up
        startMs_ = clock.nowMs();
    }
    ~OpeningScheduleTest() override
    {
        opening.reset();
        schedule::use_time_zone(savedTz_ ? savedTz_->c_str() : nullptr);
    }

    // The schedule starts `afterMs` past 16:58:00 on the Monday.
    void startSchedule(std::optional<schedule::OpeningHours> hours, std::int64_t afterMs = 0)
    {
        const std::int64_t wallAtStart = kMondayAt1658Ms + afterMs;
        opening.emplace(
            loop, clock, console,
            [this](const std::optional<exhibit::ScheduleState>& state) { published.push_back(state); },
            [this, wallAtStart] { return wallAtStart + (clock.nowMs() - startMs_); });
        post([this, &hours](console::Console&) { opening->start(hours); });
    }

    // A mode D presentation of `slides` slides, one every `seconds`.
    void startAPresentation(int slides, int seconds)
    {
        configure({.mode = 4, .slides = slides, .changeInterval = seconds});
        press(HandButton::Next);
        ASSERT_TRUE(runUntil([&] { return console.show.state() == ShowState::Presenting; }));
    }

    std::string readout() const { return published.empty() || !published.back() ? "" : published.back()->readout; }
    bool lampAndMotorOff() const { return !writes.empty() && writes.back().value == 0; }

    std::optional<exhibit::OpeningSchedule> opening;
    std::vector<std::optional<exhibit::ScheduleState>> published;

private:
    std::int64_t startMs_ = 0;
    std::optional<std::string> savedTz_;
};

TEST_F(OpeningScheduleTest, OpensAtOnceInsideTheHoursAndClosesOnceThePresentationHasEnded)
{
    startSchedule(every_day_ten_to_five());
    EXPECT_EQ(console.show.state(), ShowState::Waiting);
    EXPECT_EQ(shown("Label19"), "Show running!");
    EXPECT_EQ(drumSlide(), 0);
    ASSERT_FALSE(published.empty());
    ASSERT_TRUE(published.back());
    EXPECT_TRUE(published.back()->open);
    EXPECT_EQ(published.back()->nextChangeUnixMs, kMondayAt1658Ms + 120'000);
    EXPECT_EQ(readout(), "Closes at 17:00");

    // A visitor at 16:59:30: three slides 20 s apart outlast 17:00.
    run(Micros(90'000'000 - 1'000'000));
    startAPresentation(3, 20);
    ASSERT_TRUE(runUntil([&] { return opening->scheduler()->phase() == schedule::SchedulePhase::Closing; }));
    EXPECT_EQ(console.show.state(), ShowState::Presenting);
    EXPECT_FALSE(console.show.takingVisitors());
    EXPECT_EQ(readout(), "Opens Tuesday 10:00");
    EXPECT_FALSE(published.back()->open);

    ASSERT_TRUE(runUntil([&] { return !console.show.running(); }));
    EXPECT_EQ(shown("Label19"), "Show stopped");
    EXPECT_TRUE(lampAndMotorOff());
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_EQ(opening->scheduler()->phase(), schedule::SchedulePhase::Closed);
    EXPECT_FALSE(opening->scheduler()->heldByOperator());
}

TEST_F(OpeningScheduleTest, ClosingTakesNoNewVisitorAndGivesUpWaitingAtTheGrace)
{
    startSchedule(every_day_ten_to_five(std::chrono::minutes(1)));
    run(Micros(100'000'000));  // 16:59:40
    // Ten slides a minute apart: far longer than the minute's grace.
    startAPresentation(10, 60);
    ASSERT_TRUE(runUntil([&] { return opening->scheduler()->phase() == schedule::SchedulePhase::Closing; }));
    const Micros closingAt = clock.now();
    ASSERT_TRUE(runUntil([&] { return !console.show.running(); }));
    // The lamp goes out at the grace's end; the drum's way home follows.
    EXPECT_NEAR(seconds(firstAllOffAfter(closingAt) - closingAt), 60.0, 1.5);
    EXPECT_TRUE(lampAndMotorOff());
    EXPECT_EQ(drumSlide(), 0);

    // Closed: a visitor's press starts nothing.
    press(HandButton::Next);
    run(Micros(5'000'000));
    EXPECT_EQ(console.show.state(), ShowState::Stopped);
}

TEST_F(OpeningScheduleTest, AStopByHandHoldsUntilTheNextChangeAndTheNextOpeningStartsTheShow)
{
    startSchedule(every_day_ten_to_five(), -6 * 3'600'000);  // 10:58
    ASSERT_EQ(console.show.state(), ShowState::Waiting);
    click("Button6");  // "Stop show"
    run(Micros(3'600'000'000));
    EXPECT_EQ(console.show.state(), ShowState::Stopped);
    EXPECT_TRUE(opening->scheduler()->heldByOperator());

    // Past 17:00 the hold has ended; at 10:00 on Tuesday the show starts.
    ASSERT_TRUE(runUntil([&] { return !opening->scheduler()->heldByOperator(); }, Micros(6LL * 3'600'000'000)));
    EXPECT_EQ(readout(), "Opens Tuesday 10:00");
    ASSERT_TRUE(runUntil([&] { return console.show.running(); }, Micros(18LL * 3'600'000'000)));
    EXPECT_EQ(shown("Label19"), "Show running!");
    EXPECT_EQ(readout(), "Closes at 17:00");
}

TEST_F(OpeningScheduleTest, AStartOutsideTheHoursKeepsTheLampOutAndSpeaksTheWindowsLanguage)
{
    startSchedule(every_day_ten_to_five(), 3 * 3'600'000);  // 19:58
    EXPECT_EQ(console.show.state(), ShowState::Stopped);
    EXPECT_TRUE(lampAndMotorOff());
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_EQ(readout(), "Opens Tuesday 10:00");

    click("MenuItem9");  // "Nederlands"
    run(Micros(10'000));
    EXPECT_EQ(readout(), "Gaat dinsdag om 10:00 open");

    // The operator's Start holds until the next change.
    startShow();
    run(Micros(2'000'000));
    EXPECT_EQ(console.show.state(), ShowState::Waiting);
    EXPECT_TRUE(opening->scheduler()->heldByOperator());

    // Hours saved anew take effect at once; none at all switch it off.
    post([this](console::Console&) { opening->start(std::nullopt); });
    ASSERT_FALSE(published.empty());
    EXPECT_FALSE(published.back());
    EXPECT_EQ(console.show.state(), ShowState::Waiting);
}

}  // namespace
}  // namespace velmora::testing
