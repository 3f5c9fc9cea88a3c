#pragma once
// Opens and closes the exhibit by its opening hours, on the engine's loop.
//
// State, not events: at start() the scheduler works out whether the
// exhibit is open now and acts once; a timer waits for the next opening or
// closing. The loop's clock is steady, the opening hours follow the wall
// clock: a coarse tick compares the two, and when the wall clock jumped
// (set by hand, or by a time server after a long time off) the scheduler
// works the state out afresh. A change of summer time is no jump: the wall
// clock is Unix time, and the local hours are converted anew at each step.
//
// Closing takes three steps: beginClosing() (no new visitors), then, once
// no presentation runs or the close grace has run out, close(). An
// operator's own Start or Stop (manualOverride()) holds until the next
// opening or closing.

#include "core/event_loop.h"
#include "schedule/closing_wait.h"
#include "schedule/opening_hours.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora::schedule {

// What the scheduler asks of the exhibit. The console maps open() to
// "Start show", beginClosing() to taking no new visitors, close() to
// "Stop show" with lamp off and drum home. Each is called on the loop's
// thread; open() may come while the show already runs (after an operator's
// Start), close() while it is stopped (the start-up outside the hours).
class ScheduleTarget {
public:
    virtual ~ScheduleTarget() = default;
    virtual void open() = 0;
    virtual void beginClosing() = 0;
    // Asked while closing: a visitor's presentation is still under way.
    virtual bool presentationRunning() const = 0;
    virtual void close() = 0;
};

enum class SchedulePhase {
    Idle,     // before start()
    Open,     // open() was called
    Closing,  // beginClosing() was called, close() not yet
    Closed,   // close() was called
};

// The next opening or closing as the window shows it.
struct NextChange {
    bool opens = false;
    LocalDateTime at;   // local wall-clock time of the change
    int daysAhead = 0;  // 0 today, 1 tomorrow, ... (local dates)
    std::int64_t unixMs = 0;
};

enum class TextLanguage { English, Dutch };

// "Opens at 10:00", "Opens Tuesday 10:00", "Closes at 17:00"; in Dutch
// "Gaat open om 10:00", "Gaat dinsdag om 10:00 open", "Sluit om 17:00". A
// change a week or more ahead names its date.
std::string next_change_text(const NextChange& change, TextLanguage language);

// Now as Unix time in milliseconds (the system's wall clock).
std::int64_t system_wall_clock_ms();

class Scheduler {
public:
    using WallClock = std::function<std::int64_t()>;  // Unix time, ms

    // How often the wall clock is compared with the loop's clock, and how far
    // apart they may drift before that counts as a jump.
    static constexpr int kWallClockCheckMs = 30'000;
    static constexpr std::int64_t kJumpToleranceMs = 2'000;
    // The longest single wait for a change; a later one is waited for in steps.
    static constexpr std::int64_t kLongestWaitMs = 3'600'000;

    Scheduler(EventLoop& loop, Clock& clock, OpeningHours hours, ScheduleTarget& target,
              WallClock wallClockMs = system_wall_clock_ms);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Works out open or closed now, acts once, and arms the timers. Call it
    // on the loop's thread.
    void start();
    // The operator started or stopped the show by hand: the scheduler leaves
    // it so until the next opening or closing (a closing under way is
    // called off).
    void manualOverride();
    // The console may tell when a presentation ends, so that a closing need
    // not wait for its next question.
    void presentationEnded();

    // Told after every change of the phase, the hold or the next change,
    // and at each check of the wall clock (so that "Opens Tuesday" becomes
    // "Opens at" after midnight).
    void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

    SchedulePhase phase() const { return phase_; }
    // Open by the opening hours now, whatever the operator did.
    bool openByTheHours() const { return scheduledOpen_; }
    bool heldByOperator() const { return held_; }
    const OpeningHours& hours() const { return hours_; }
    // The next opening or closing from now; nothing when there is none.
    std::optional<NextChange> nextChange() const;
    // Its words for the window's read-out; "" when there is none.
    std::string nextChangeText(TextLanguage language) const;

private:
    void evaluate();
    void act(bool open);
    void finishClosing();
    void armBoundaryTimer(std::int64_t nowMs);
    void checkWallClock();
    void tell();
    void noteClocks(std::int64_t wallMs);

    EventLoop& loop_;
    Clock& clock_;
    OpeningHours hours_;
    ScheduleTarget& target_;
    WallClock wallClockMs_;

    Timer boundaryTimer_;
    Timer wallClockTimer_;
    ClosingWait closing_;
    std::function<void()> changed_;

    SchedulePhase phase_ = SchedulePhase::Idle;
    bool scheduledOpen_ = false;
    bool held_ = false;
    std::optional<std::int64_t> nextBoundaryMs_;
    std::int64_t lastWallMs_ = 0;
    std::int64_t lastSteadyMs_ = 0;
};

}  // namespace velmora::schedule
