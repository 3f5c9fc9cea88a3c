#pragma once
// The engine's event loop: posted events and periodic timers, one handler at a
// time on one thread.
//
// A handler that blocks (a motor pulse, the return to zero) holds the loop.
// A timer tick that fell due meanwhile is delivered once when the handler
// returns; further missed ticks are not made up, and the next tick is one
// interval after the late one, the way a window system's timer behaves.

#include "core/clock.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class Timer {
public:
    Timer(Clock& clock, int intervalMs, std::function<void()> onTick);

    bool enabled() const { return enabled_; }
    int interval() const { return intervalMs_; }
    // Switching on a timer that is off starts a fresh interval from now;
    // switching it on while it runs changes nothing.
    void setEnabled(bool enabled);
    // A new interval while the timer runs starts the interval afresh.
    void setInterval(int intervalMs);

    // For the loop.
    std::optional<Micros> nextDue() const;
    void fire(Micros at);

private:
    Clock& clock_;
    int intervalMs_;
    bool enabled_ = false;
    Micros due_{0};
    std::function<void()> onTick_;
};

class EventLoop {
public:
    explicit EventLoop(Clock& clock) : clock_(clock) {}

    void addTimer(Timer& timer) { timers_.push_back(&timer); }
    // For a timer's owner that goes before the loop: call it on the loop's
    // thread between handlers (or with the loop stopped).
    void removeTimer(Timer& timer);
    // Hooks that run after every posted event and every timer tick, in the
    // order they were added. Add them before the loop runs; the number
    // returned removes the hook again, as removeTimer() does a timer.
    using HookId = std::size_t;
    HookId addAfterEachHandler(std::function<void()> hook);
    void removeAfterEachHandler(HookId hook);
    // Receives the text of an error that a handler let escape. Such an error
    // ends that handler only: the loop goes on with the next event. Without
    // a receiver the text goes to standard error.
    void setErrorReport(std::function<void(const std::string&)> report) { errorReport_ = std::move(report); }

    // Thread-safe: queue an event for the loop's thread.
    void post(std::function<void()> event);

    // Drives the loop on the calling thread for the given span of the clock's
    // time, sleeping through the clock between due moments. With a
    // VirtualClock this is how tests run a show in virtual time.
    void runFor(Micros span);
    // Runs the events already queued (and those they post), no timers.
    void runPending();

    // Runs on the calling thread until stop(), also one that came before it;
    // waits in real time. For the programs, with a SteadyClock.
    void run();
    void stop();  // thread-safe

private:
    std::optional<std::function<void()>> takeEvent();
    Timer* earliestTimer() const;
    void handle(const std::function<void()>& handler);
    // Runs `step`; an error escaping it is reported, never passed on.
    void guarded(const std::function<void()>& step) noexcept;
    void report(const std::string& text) noexcept;

    Clock& clock_;
    std::vector<Timer*> timers_;
    std::vector<std::pair<HookId, std::function<void()>>> afterEachHandlerHooks_;
    HookId lastHookId_ = 0;
    std::function<void(const std::string&)> errorReport_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
};

}  // namespace velmora
