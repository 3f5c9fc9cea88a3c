#include "schedule/scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace velmora::schedule {

namespace {

std::string clock_text(const LocalDateTime& at)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", at.hour % 100, at.minute % 100);
    return text;
}

std::string date_text(const LocalDateTime& at)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", at.year % 10000, at.month % 100, at.day % 100);
    return text;
}

}  // namespace

std::string next_change_text(const NextChange& change, TextLanguage language)
{
    static constexpr const char* kEnglishDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};
    static constexpr const char* kDutchDays[] = {"maandag", "dinsdag",  "woensdag", "donderdag",
                                                 "vrijdag", "zaterdag", "zondag"};
    const std::string time = clock_text(change.at);
    const bool today = change.daysAhead == 0;
    std::string day;
    if (change.daysAhead >= 7)
        day = date_text(change.at);
    else if (!today)
        day = (language == TextLanguage::Dutch ? kDutchDays : kEnglishDays)[change.at.weekday % 7];
    if (language == TextLanguage::Dutch) {
        if (change.opens)
            return today ? "Gaat open om " + time : "Gaat " + day + " om " + time + " open";
        return today ? "Sluit om " + time : "Sluit " + day + " om " + time;
    }
    if (change.opens)
        return today ? "Opens at " + time : "Opens " + day + " " + time;
    return today ? "Closes at " + time : "Closes " + day + " " + time;
}

std::int64_t system_wall_clock_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Scheduler::Scheduler(EventLoop& loop, Clock& clock, OpeningHours hours, ScheduleTarget& target, WallClock wallClockMs)
    : loop_(loop),
      clock_(clock),
      hours_(std::move(hours)),
      target_(target),
      wallClockMs_(std::move(wallClockMs)),
      boundaryTimer_(clock, 1,
                     [this] {
                         boundaryTimer_.setEnabled(false);
                         evaluate();
                     }),
      wallClockTimer_(clock, kWallClockCheckMs, [this] { checkWallClock(); }),
      closing_(loop, clock)
{
    loop_.addTimer(boundaryTimer_);
    loop_.addTimer(wallClockTimer_);
}

Scheduler::~Scheduler()
{
    loop_.removeTimer(wallClockTimer_);
    loop_.removeTimer(boundaryTimer_);
}

void Scheduler::start()
{
    const std::int64_t nowMs = wallClockMs_();
    noteClocks(nowMs);
    scheduledOpen_ = hours_.isOpen(floor_unix_seconds(nowMs));
    act(scheduledOpen_);
    armBoundaryTimer(nowMs);
    wallClockTimer_.setEnabled(true);
    tell();
}

void Scheduler::manualOverride()
{
    held_ = true;
    if (phase_ == SchedulePhase::Closing) {
        // The operator decides now; the exhibit is not closed behind them.
        closing_.cancel();
        phase_ = SchedulePhase::Closed;
    }
    tell();
}

void Scheduler::presentationEnded()
{
    closing_.presentationEnded();
}

std::optional<NextChange> Scheduler::nextChange() const
{
    const std::int64_t nowMs = wallClockMs_();
    const auto change = hours_.nextChange(floor_unix_seconds(nowMs));
    if (!change)
        return std::nullopt;
    const auto now = local_date_time(floor_unix_seconds(nowMs));
    const auto at = local_date_time(change->unixSeconds);
    if (!now || !at)
        return std::nullopt;
    const std::int64_t days =
        day_number({at->year, at->month, at->day}) - day_number({now->year, now->month, now->day});
    return NextChange{change->opens, *at, static_cast<int>(days), change->unixSeconds * 1000};
}

std::string Scheduler::nextChangeText(TextLanguage language) const
{
    const std::optional<NextChange> change = nextChange();
    return change ? next_change_text(*change, language) : std::string();
}

void Scheduler::evaluate()
{
    if (phase_ == SchedulePhase::Idle)
        return;
    const std::int64_t nowMs = wallClockMs_();
    noteClocks(nowMs);
    const bool open = hours_.isOpen(floor_unix_seconds(nowMs));
    const bool boundaryPassed = open != scheduledOpen_ || (nextBoundaryMs_ && nowMs >= *nextBoundaryMs_);
    if (boundaryPassed) {
        // An operator's hold ends at the next change; the schedule's state
        // holds again, also where a jumped wall clock skipped a whole
        // opening and the state looks the same.
        const bool wasHeld = held_;
        held_ = false;
        if (open != scheduledOpen_ || wasHeld)
            act(open);
        scheduledOpen_ = open;
    }
    armBoundaryTimer(nowMs);
    tell();
}

void Scheduler::act(bool open)
{
    closing_.cancel();
    if (open) {
        phase_ = SchedulePhase::Open;
        target_.open();
        return;
    }
    phase_ = SchedulePhase::Closing;
    target_.beginClosing();
    if (phase_ != SchedulePhase::Closing)
        return;  // the target's own call held the exhibit as it is
    closing_.begin(
        hours_.closeGrace, [this] { return target_.presentationRunning(); }, [this] { finishClosing(); });
}

void Scheduler::finishClosing()
{
    phase_ = SchedulePhase::Closed;
    target_.close();
    tell();
}

void Scheduler::armBoundaryTimer(std::int64_t nowMs)
{
    const auto change = hours_.nextChange(floor_unix_seconds(nowMs));
    boundaryTimer_.setEnabled(false);
    nextBoundaryMs_.reset();
    if (!change)
        return;
    nextBoundaryMs_ = change->unixSeconds * 1000;
    const std::int64_t waitMs = std::clamp<std::int64_t>(*nextBoundaryMs_ - nowMs, 1, kLongestWaitMs);
    boundaryTimer_.setInterval(static_cast<int>(waitMs));
    boundaryTimer_.setEnabled(true);
}

void Scheduler::checkWallClock()
{
    const std::int64_t wallMs = wallClockMs_();
    const std::int64_t expectedMs = lastWallMs_ + (clock_.nowMs() - lastSteadyMs_);
    const std::int64_t driftMs = wallMs - expectedMs;
    if (driftMs > kJumpToleranceMs || driftMs < -kJumpToleranceMs) {
        evaluate();
        return;
    }
    noteClocks(wallMs);
    tell();
}

void Scheduler::tell()
{
    if (changed_)
        changed_();
}

void Scheduler::noteClocks(std::int64_t wallMs)
{
    lastWallMs_ = wallMs;
    lastSteadyMs_ = clock_.nowMs();
}

}  // namespace velmora::schedule
