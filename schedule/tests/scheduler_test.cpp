// The scheduler on the loop in virtual time: what it asks of the exhibit,
// and when, by Amsterdam's wall clock.

#include "schedule/tests/schedule_fixture.h"

#include <gmock/gmock.h>

namespace velmora::schedule::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* kWeek = R"([schedule]
monday = closed
tuesday = 10:00-17:00
wednesday = 10:00-17:00
thursday = 10:00-13:00, 14:00-21:00
friday = 10:00-17:00
saturday = 11:00-18:00
2026-12-25 = closed
2026-12-26 = 12:00-16:00
)";

constexpr const char* kTuesdayAndWednesday = "[schedule]\ntuesday = 10:00-17:00\nwednesday = 10:00-17:00\n";

TEST_F(SchedulerTest, AWeekOpensAndClosesAtItsHours)
{
    startAt(kWeek, utc("2026-12-20 23:00"));  // Monday 00:00
    runUntil(utc("2026-12-27 23:00"));        // the next Monday 00:00
    EXPECT_THAT(target.calls,
                ElementsAre("closing 2026-12-21 00:00:00", "close 2026-12-21 00:00:00", "open 2026-12-22 10:00:00",
                            "closing 2026-12-22 17:00:00", "close 2026-12-22 17:00:00", "open 2026-12-23 10:00:00",
                            "closing 2026-12-23 17:00:00", "close 2026-12-23 17:00:00", "open 2026-12-24 10:00:00",
                            "closing 2026-12-24 13:00:00", "close 2026-12-24 13:00:00", "open 2026-12-24 14:00:00",
                            "closing 2026-12-24 21:00:00", "close 2026-12-24 21:00:00",
                            // Christmas closed; Boxing Day by its date; Sunday not named.
                            "open 2026-12-26 12:00:00", "closing 2026-12-26 16:00:00", "close 2026-12-26 16:00:00"));
    EXPECT_EQ(scheduler->phase(), SchedulePhase::Closed);
}

TEST_F(SchedulerTest, AStartActsOnceOnTheStateOfTheMoment)
{
    struct Case {
        const char* utcStart;
        std::vector<std::string> calls;
        SchedulePhase phase;
    };
    const Case cases[] = {
        {"2026-12-22 11:00", {"open 2026-12-22 12:00:00"}, SchedulePhase::Open},
        {"2026-12-22 09:00", {"open 2026-12-22 10:00:00"}, SchedulePhase::Open},
        {"2026-12-24 12:30", {"closing 2026-12-24 13:30:00", "close 2026-12-24 13:30:00"}, SchedulePhase::Closed},
        {"2026-12-25 11:00", {"closing 2026-12-25 12:00:00", "close 2026-12-25 12:00:00"}, SchedulePhase::Closed},
        {"2026-12-22 16:00", {"closing 2026-12-22 17:00:00", "close 2026-12-22 17:00:00"}, SchedulePhase::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utcStart);
        target.calls.clear();
        startAt(kWeek, utc(c.utcStart));
        runForSeconds(10 * 60);  // the ticks change nothing
        EXPECT_THAT(target.calls, ElementsAreArray(c.calls));
        EXPECT_EQ(scheduler->phase(), c.phase);
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, AClosingWaitsForTheRunningPresentationUpToTheGrace)
{
    struct Case {
        int graceMinutes;
        std::int64_t presentationLeftMs;  // after closing time; -1: it runs on
        const char* closedAt;
    };
    const Case cases[] = {
        {10, 0, "2026-12-22 17:00:00"},                                        // none running: at once
        {10, 200'500, "2026-12-22 17:03:21"},                                  // at the next question after its end
        {10, -1, "2026-12-22 17:10:00"},                                       // it runs on: the grace ends it
        {25, -1, "2026-12-22 17:25:00"},      {0, -1, "2026-12-22 17:00:00"},  // no grace: at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graceMinutes);
        SCOPED_TRACE(c.presentationLeftMs);
        target.calls.clear();
        startAt(std::string(kTuesdayAndWednesday) + "close_grace = " + std::to_string(c.graceMinutes) + "\n",
                utc("2026-12-22 15:00"));
        target.presenting = c.presentationLeftMs != 0;
        runUntil(utc("2026-12-22 16:00"));
        if (c.presentationLeftMs > 0) {
            EXPECT_EQ(scheduler->phase(), SchedulePhase::Closing);
            loop.runFor(Millis(c.presentationLeftMs));
            target.presenting = false;
        }
        runUntil(utc("2026-12-22 18:00"));
        EXPECT_THAT(target.calls, ElementsAre("open 2026-12-22 16:00:00", "closing 2026-12-22 17:00:00",
                                              std::string("close ") + c.closedAt));
        EXPECT_EQ(scheduler->phase(), SchedulePhase::Closed);
        scheduler.reset();
        target.presenting = false;
    }
}

TEST_F(SchedulerTest, APresentationThatEndsClosesAtOnce)
{
    startAt(kTuesdayAndWednesday, utc("2026-12-22 15:00"));
    target.presenting = true;
    runUntil(utc("2026-12-22 16:02"));
    loop.runFor(Millis(400));
    target.presenting = false;
    scheduler->presentationEnded();
    EXPECT_THAT(target.calls,
                ElementsAre("open 2026-12-22 16:00:00", "closing 2026-12-22 17:00:00", "close 2026-12-22 17:02:00"));
    scheduler->presentationEnded();  // once closed, nothing more
    EXPECT_EQ(target.calls.size(), 3U);
}

TEST_F(SchedulerTest, AnOperatorsStopHoldsUntilTheNextOpening)
{
    startAt(kTuesdayAndWednesday, utc("2026-12-22 10:00"));  // Tuesday 11:00: open
    runUntil(utc("2026-12-22 11:00"));
    scheduler->manualOverride();  // the operator pressed "Stop show"
    EXPECT_TRUE(scheduler->heldByOperator());
    runUntil(utc("2026-12-22 15:59"));
    EXPECT_THAT(target.calls, ElementsAre("open 2026-12-22 11:00:00"));  // not started again
    runUntil(utc("2026-12-23 11:00"));
    EXPECT_THAT(target.calls, ElementsAre("open 2026-12-22 11:00:00", "closing 2026-12-22 17:00:00",
                                          "close 2026-12-22 17:00:00", "open 2026-12-23 10:00:00"));
    EXPECT_FALSE(scheduler->heldByOperator());
}

TEST_F(SchedulerTest, AnOperatorsStartHoldsUntilTheNextChange)
{
    startAt(kTuesdayAndWednesday, utc("2026-12-22 17:00"));  // Tuesday 18:00: closed
    runUntil(utc("2026-12-22 18:00"));
    scheduler->manualOverride();  // the operator pressed "Start show"
    runUntil(utc("2026-12-23 17:00"));
    EXPECT_THAT(target.calls,
                ElementsAre("closing 2026-12-22 18:00:00", "close 2026-12-22 18:00:00", "open 2026-12-23 10:00:00",
                            "closing 2026-12-23 17:00:00", "close 2026-12-23 17:00:00"));
}

TEST_F(SchedulerTest, AnOperatorDuringTheClosingCallsItOff)
{
    startAt(kTuesdayAndWednesday, utc("2026-12-22 15:00"));
    target.presenting = true;
    runUntil(utc("2026-12-22 16:02"));
    scheduler->manualOverride();
    runUntil(utc("2026-12-23 09:30"));
    EXPECT_THAT(target.calls,
                ElementsAre("open 2026-12-22 16:00:00", "closing 2026-12-22 17:00:00", "open 2026-12-23 10:00:00"));
    EXPECT_EQ(scheduler->phase(), SchedulePhase::Open);
}

TEST_F(SchedulerTest, AnOpeningWithinTheGraceCallsTheClosingOff)
{
    // A lunch break shorter than the grace, a presentation that runs on.
    startAt("[schedule]\nthursday = 10:00-13:00, 14:00-21:00\nclose_grace = 120\n", utc("2026-12-24 11:00"));
    target.presenting = true;
    runUntil(utc("2026-12-24 13:30"));
    EXPECT_THAT(target.calls,
                ElementsAre("open 2026-12-24 12:00:00", "closing 2026-12-24 13:00:00", "open 2026-12-24 14:00:00"));
    EXPECT_EQ(scheduler->phase(), SchedulePhase::Open);
    runUntil(utc("2026-12-25 00:00"));
    EXPECT_THAT(target.calls,
                ElementsAre("open 2026-12-24 12:00:00", "closing 2026-12-24 13:00:00", "open 2026-12-24 14:00:00",
                            "closing 2026-12-24 21:00:00", "close 2026-12-24 23:00:00"));
}

TEST_F(SchedulerTest, AHoldEndsWhenTheWallClockJumpsPastAWholeOpening)
{
    startAt(kTuesdayAndWednesday, utc("2026-12-22 17:00"));  // Tuesday 18:00: closed
    scheduler->manualOverride();                             // the operator started the show
    runForSeconds(60);
    jumpWallClock(24 * 3600);  // Wednesday 18:01: its opening went by unseen
    runForSeconds(60);
    EXPECT_THAT(target.calls, ElementsAre("closing 2026-12-22 18:00:00", "close 2026-12-22 18:00:00",
                                          "closing 2026-12-23 18:01:30", "close 2026-12-23 18:01:30"));
    EXPECT_FALSE(scheduler->heldByOperator());
}

TEST_F(SchedulerTest, TheClockChangesNeitherStartTwiceNorMissAClose)
{
    // Saturday runs on into Sunday's night opening; Sunday's 02:30 falls in
    // the hour that spring skips and autumn repeats.
    const std::string rules = "[schedule]\nsaturday = 10:00-24:00\nsunday = 00:00-02:30, 10:00-17:00\n";
    struct Case {
        const char* utcStart;  // Saturday 09:00
        const char* utcEnd;    // Monday 00:00
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"2026-03-28 08:00",
         "2026-03-29 22:00",
         {"closing 2026-03-28 09:00:00", "close 2026-03-28 09:00:00", "open 2026-03-28 10:00:00",
          // 02:30 does not exist: closed when the clocks jump to 03:00.
          "closing 2026-03-29 03:00:00", "close 2026-03-29 03:00:00", "open 2026-03-29 10:00:00",
          "closing 2026-03-29 17:00:00", "close 2026-03-29 17:00:00"}},
        {"2026-10-24 07:00",
         "2026-10-25 23:00",
         {"closing 2026-10-24 09:00:00", "close 2026-10-24 09:00:00", "open 2026-10-24 10:00:00",
          // The first 02:30 closes; the repeated hour opens nothing.
          "closing 2026-10-25 02:30:00", "close 2026-10-25 02:30:00", "open 2026-10-25 10:00:00",
          "closing 2026-10-25 17:00:00", "close 2026-10-25 17:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utcStart);
        target.calls.clear();
        startAt(rules, utc(c.utcStart));
        runUntil(utc(c.utcEnd));
        EXPECT_THAT(target.calls, ElementsAreArray(c.calls));
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, AJumpOfTheWallClockIsNoticedAtTheNextCheck)
{
    struct Case {
        const char* utcStart;
        std::int64_t jumpSeconds;  // one minute after the start
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Forward out of the hours: closed at the next check, 30 s later.
        {"2026-12-22 15:50",
         2 * 3600,
         {"open 2026-12-22 16:50:00", "closing 2026-12-22 18:51:30", "close 2026-12-22 18:51:30",
          "open 2026-12-23 10:00:00"}},
        // Back into the hours: opened at the next check, closed at 17:00.
        {"2026-12-22 16:30",
         -2 * 3600,
         {"closing 2026-12-22 17:30:00", "close 2026-12-22 17:30:00", "open 2026-12-22 15:31:30",
          "closing 2026-12-22 17:00:00", "close 2026-12-22 17:00:00", "open 2026-12-23 10:00:00"}},
        // A second of drift changes nothing.
        {"2026-12-22 15:50",
         1,
         {"open 2026-12-22 16:50:00", "closing 2026-12-22 17:00:01", "close 2026-12-22 17:00:01",
          "open 2026-12-23 10:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jumpSeconds);
        target.calls.clear();
        startAt(kTuesdayAndWednesday, utc(c.utcStart));
        runForSeconds(60);
        jumpWallClock(c.jumpSeconds);
        runUntil(utc("2026-12-23 09:30"));
        EXPECT_THAT(target.calls, ElementsAreArray(c.calls));
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, TheNextChangeForTheWindow)
{
    struct Case {
        const char* utcNow;
        bool opens;
        int daysAhead;
        const char* english;
        const char* dutch;
    };
    const Case cases[] = {
        {"2026-12-21 11:00", true, 1, "Opens Tuesday 10:00", "Gaat dinsdag om 10:00 open"},
        {"2026-12-22 07:00", true, 0, "Opens at 10:00", "Gaat open om 10:00"},
        {"2026-12-22 11:00", false, 0, "Closes at 17:00", "Sluit om 17:00"},
        {"2026-12-24 12:30", true, 0, "Opens at 14:00", "Gaat open om 14:00"},
        {"2026-12-24 21:00", true, 2, "Opens Saturday 12:00", "Gaat zaterdag om 12:00 open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utcNow);
        startAt(kWeek, utc(c.utcNow));
        const std::optional<NextChange> change = scheduler->nextChange();
        ASSERT_TRUE(change);
        EXPECT_EQ(change->opens, c.opens);
        EXPECT_EQ(change->daysAhead, c.daysAhead);
        EXPECT_EQ(next_change_text(*change, TextLanguage::English), c.english);
        EXPECT_EQ(next_change_text(*change, TextLanguage::Dutch), c.dutch);
        EXPECT_EQ(scheduler->nextChangeText(TextLanguage::English), c.english);
        scheduler.reset();
    }
}

TEST(NextChangeText, ALaterDayAndAWeekAhead)
{
    NextChange closesTomorrow{false, {2026, 12, 23, 2, 2, 0, 0}, 1, 0};
    EXPECT_EQ(next_change_text(closesTomorrow, TextLanguage::English), "Closes Wednesday 02:00");
    EXPECT_EQ(next_change_text(closesTomorrow, TextLanguage::Dutch), "Sluit woensdag om 02:00");
    NextChange opensInSummer{true, {2027, 7, 1, 3, 10, 0, 0}, 192, 0};
    EXPECT_EQ(next_change_text(opensInSummer, TextLanguage::English), "Opens 2027-07-01 10:00");
    EXPECT_EQ(next_change_text(opensInSummer, TextLanguage::Dutch), "Gaat 2027-07-01 om 10:00 open");
}

TEST_F(SchedulerTest, NoChangeAheadKeepsOnlyTheWallClockCheck)
{
    startAt("[schedule]\nmonday = closed\n", utc("2026-12-22 11:00"));
    EXPECT_FALSE(scheduler->nextChange());
    EXPECT_EQ(scheduler->nextChangeText(TextLanguage::English), "");
    runForSeconds(3 * 86400);
    EXPECT_THAT(target.calls, ElementsAre("closing 2026-12-22 12:00:00", "close 2026-12-22 12:00:00"));
}

}  // namespace
}  // namespace velmora::schedule::testing
