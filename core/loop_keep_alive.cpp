/*
 * Feeds the watchdog from a timer and from a check after each handler, which share the time of the
 * last keep-alive.
 */
#include "core/loop_keep_alive.h"

#include <algorithm>

namespace velmora {

namespace {

// Every kInterval, or twice per timeout when the timeout is shorter.
Millis keep_alive_interval(Micros timeout)
{
    const auto half = std::chrono::duration_cast<Millis>(timeout / 2);
    // A timeout of 1.5 s gives 750 ms, one of 30 s gives 1000 ms; the floor avoids an interval of
    // 0.
    return std::clamp(half, Millis(1), LoopKeepAlive::kInterval);
}

}  // namespace

LoopKeepAlive::LoopKeepAlive(Clock& clock, EventLoop& loop, ServiceNotifier& notifier)
    : clock_(clock),
      notifier_(notifier),
      timer_(clock, 0, [this] { send(); })
{
    const std::optional<Micros> timeout = notifier.watchdogTimeout();
    if (!timeout)
        return;
    timer_.setInterval(static_cast<int>(keep_alive_interval(*timeout).count()));
    timer_.setEnabled(true);
    loop.addTimer(timer_);
    loop.addAfterEachHandler([this] { sendIfDue(); });
    // Sets lastSent_ to a real time before sendIfDue() first compares against it.
    send();
}

void LoopKeepAlive::sendIfDue()
{
    if (clock_.now() - lastSent_ >= interval())
        send();
}

void LoopKeepAlive::send()
{
    notifier_.keepAlive();
    lastSent_ = clock_.now();
}

}  // namespace velmora
