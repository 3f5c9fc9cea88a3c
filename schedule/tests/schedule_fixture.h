#pragma once
// The opening hours in Amsterdam's time zone, and the scheduler in virtual
// time: the wall clock is derived from the virtual clock (an offset that a
// test may move to make the wall clock jump), the target writes down what
// it was asked, with the local wall-clock time of each call.

#include "core/clock.h"
#include "core/event_loop.h"
#include "schedule/opening_hours.h"
#include "schedule/scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::schedule::testing {

// "2026-12-21 10:00:00", the local wall-clock time of a Unix time.
std::string local_text(std::int64_t unixSeconds);

// Sets TZ to Europe/Amsterdam for the test (the POSIX rule where the system
// has no zone files), and back afterwards.
class AmsterdamTime : public ::testing::Test {
protected:
    AmsterdamTime();
    ~AmsterdamTime() override;
    void SetUp() override;

    // The rules of a velmora-exhibit.ini text.
    static ScheduleReading readText(const std::string& text);
    static OpeningHours hoursOf(const std::string& text);

    // Unix seconds of a wall-clock time in Amsterdam given as UTC plus its
    // offset in hours, written out so that the tests do not lean on the
    // conversion under test: utc("2026-12-21 09:00") is 10:00 in winter.
    static std::int64_t utc(const std::string& dateTime);

private:
    std::optional<std::string> savedTz_;
};

class RecordingTarget final : public ScheduleTarget {
public:
    explicit RecordingTarget(const std::function<std::int64_t()>& wallMs) : wallMs_(wallMs) {}

    void open() override { note("open"); }
    void beginClosing() override { note("closing"); }
    bool presentationRunning() const override { return presenting; }
    void close() override { note("close"); }

    bool presenting = false;
    // "open 2026-12-22 10:00:00" (local), one per call.
    std::vector<std::string> calls;

private:
    void note(const std::string& what);
    std::function<std::int64_t()> wallMs_;
};

class SchedulerTest : public AmsterdamTime {
protected:
    SchedulerTest();

    // Starts a scheduler of these rules with the wall clock at `unixSeconds`.
    void startAt(const std::string& rules, std::int64_t unixSeconds);
    // Runs the loop until the wall clock (without jumps) reaches the moment.
    void runUntil(std::int64_t unixSeconds);
    void runForSeconds(std::int64_t seconds);
    std::int64_t wallMs() const { return wallOffsetMs_ + clock.nowMs(); }
    void jumpWallClock(std::int64_t seconds) { wallOffsetMs_ += seconds * 1000; }

    VirtualClock clock;
    EventLoop loop{clock};
    RecordingTarget target{[this] { return wallMs(); }};
    std::unique_ptr<Scheduler> scheduler;

private:
    std::int64_t wallOffsetMs_ = 0;
};

}  // namespace velmora::schedule::testing
