/*
 * Implements real time, real time with pauses that can be cut short, and virtual time that moves
 * only when told to.
 */
#include "core/clock.h"

#include <thread>

namespace velmora {

Micros SteadyClock::now() const
{
    return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::sleep(Micros duration)
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

Micros InterruptibleSteadyClock::now() const
{
    return SteadyClock().now();
}

void InterruptibleSteadyClock::sleep(Micros duration)
{
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting, so a pause begun after interrupt() returns at once,
    // and a spurious wake-up does not shorten one.
    wake_.wait_for(lock, duration, [this] { return interrupted_; });
}

void InterruptibleSteadyClock::interrupt()
{
    {
        const std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

void VirtualClock::sleep(Micros duration)
{
    if (duration.count() > 0)
        now_ += duration.count();
}

void VirtualClock::advanceTo(Micros moment)
{
    // A moment already past is ignored, so time never runs backwards.
    if (moment.count() > now_.load())
        now_ = moment.count();
}

}  // namespace velmora
