#pragma once
// Keep-alives for a service manager's watchdog, sent from an event loop's
// own thread between handlers.
//
// While the loop works, a keep-alive leaves every kInterval: from a timer of
// its own, and after any handler that ended a kInterval or more after the
// last one. A handler that never returns (a port that never answers) stops
// them, and the manager ends the program; a handler that blocks for a while
// (a return to zero of up to 20 s) delays them by its own length only. So a
// handler may block for the watchdog timeout less kInterval without
// tripping it.

#include "core/clock.h"
#include "core/event_loop.h"
#include "core/service_notifier.h"

namespace velmora {

class LoopKeepAlive {
public:
    static constexpr Millis kInterval{1000};

    // Watches nothing when the notifier reports no watchdog. Add it before
    // the loop runs; it must outlive the loop's running.
    LoopKeepAlive(Clock& clock, EventLoop& loop, ServiceNotifier& notifier);
    LoopKeepAlive(const LoopKeepAlive&) = delete;
    LoopKeepAlive& operator=(const LoopKeepAlive&) = delete;

    bool active() const { return timer_.enabled(); }
    // The time between keep-alives while the loop runs freely.
    Millis interval() const { return Millis(timer_.interval()); }

private:
    void sendIfDue();
    void send();

    Clock& clock_;
    ServiceNotifier& notifier_;
    Timer timer_;
    Micros lastSent_{0};
};

}  // namespace velmora
