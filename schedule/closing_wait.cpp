#include "schedule/closing_wait.h"

#include <utility>

namespace velmora::schedule {

ClosingWait::ClosingWait(EventLoop& loop, Clock& clock)
    : loop_(loop),
      clock_(clock),
      timer_(clock, kPollMs, [this] { check(); })
{
    loop_.addTimer(timer_);
}

ClosingWait::~ClosingWait()
{
    loop_.removeTimer(timer_);
}

void ClosingWait::begin(std::chrono::milliseconds grace, std::function<bool()> running, std::function<void()> finish)
{
    running_ = std::move(running);
    finish_ = std::move(finish);
    sinceMs_ = clock_.nowMs();
    graceMs_ = grace.count();
    timer_.setEnabled(true);
    check();
}

void ClosingWait::presentationEnded()
{
    if (waiting())
        check();
}

void ClosingWait::cancel()
{
    timer_.setEnabled(false);
    running_ = nullptr;
    finish_ = nullptr;
}

void ClosingWait::check()
{
    if (running_ && running_() && clock_.nowMs() - sinceMs_ < graceMs_)
        return;
    // Off before `finish` runs: it may begin another wait.
    timer_.setEnabled(false);
    running_ = nullptr;
    std::function<void()> finish = std::exchange(finish_, nullptr);
    if (finish)
        finish();
}

}  // namespace velmora::schedule
