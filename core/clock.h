#pragma once
// Time for every pause, timer and timestamp of the system.
//
// The programs use SteadyClock; the tests use VirtualClock, so that a show of
// several minutes runs in milliseconds and every tick lands where the
// arithmetic says it must.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmora {

using Micros = std::chrono::microseconds;
using Millis = std::chrono::milliseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time. For SteadyClock the epoch is the machine's monotonic
    // clock, so several processes on one machine agree on it (the simulated
    // viewer relies on that).
    virtual Micros now() const = 0;
    // A blocking pause of the calling thread.
    virtual void sleep(Micros duration) = 0;
    // The shortest pause worth its cost: on a real clock every pause costs
    // a thread switch (about 20 µs of CPU), however short. Who pauses often
    // for short whiles that only model time (a port's access time) gathers
    // them up to this. Virtual time pauses for nothing: 0.
    virtual Micros shortestWorthwhilePause() const { return Micros(0); }

    void sleepMs(int milliseconds) { sleep(Millis(milliseconds)); }
    std::int64_t nowMs() const { return std::chrono::duration_cast<Millis>(now()).count(); }
};

// A millisecond: the pauses of a program on the steady clock.
inline constexpr Micros kSteadyClockShortestPause{1000};

class SteadyClock final : public Clock {
public:
    Micros now() const override;
    void sleep(Micros duration) override;
    Micros shortestWorthwhilePause() const override { return kSteadyClockShortestPause; }
};

// The steady clock, whose pauses can be cut short from another thread: once
// interrupt() has been called, every pause, current or later, returns at
// once. For a program that is ending and must not wait out a pause.
class InterruptibleSteadyClock final : public Clock {
public:
    Micros now() const override;
    void sleep(Micros duration) override;
    Micros shortestWorthwhilePause() const override { return kSteadyClockShortestPause; }
    void interrupt();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool interrupted_ = false;
};

// Time that passes only when somebody sleeps or advances it. Safe to read
// from other threads; meant to be driven from one.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Micros start = Micros(0)) : now_(start.count()) {}
    Micros now() const override { return Micros(now_.load()); }
    void sleep(Micros duration) override;
    void advanceTo(Micros moment);

private:
    std::atomic<std::int64_t> now_;
};

}  // namespace velmora
