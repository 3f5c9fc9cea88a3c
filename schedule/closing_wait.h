#pragma once
// The wait of a closing: a visitor's presentation under way may end, up to
// a grace period, before the exhibit closes. Shared by the opening hours and
// the remote control's "off", which close alike.

#include "core/event_loop.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace velmora::schedule {

class ClosingWait {
public:
    // How often the wait asks whether the presentation still runs.
    static constexpr int kPollMs = 1'000;

    ClosingWait(EventLoop& loop, Clock& clock);
    ~ClosingWait();
    ClosingWait(const ClosingWait&) = delete;
    ClosingWait& operator=(const ClosingWait&) = delete;

    // Calls `finish` once `running()` answers false or `grace` has passed;
    // at once (before returning) when nothing runs or the grace is zero.
    // A wait under way is replaced.
    void begin(std::chrono::milliseconds grace, std::function<bool()> running, std::function<void()> finish);
    // A presentation ended: the wait need not wait for its next question.
    void presentationEnded();
    // Called off: `finish` is not called.
    void cancel();
    bool waiting() const { return timer_.enabled(); }

private:
    void check();

    EventLoop& loop_;
    Clock& clock_;
    Timer timer_;
    std::function<bool()> running_;
    std::function<void()> finish_;
    std::int64_t sinceMs_ = 0;
    std::int64_t graceMs_ = 0;
};

}  // namespace velmora::schedule
