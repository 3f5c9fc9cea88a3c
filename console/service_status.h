#pragma once
// Keeps a service manager informed about the console's engine: keep-alives
// from the engine's own loop, and a status line that says what the show is
// doing (`systemctl --user status velmora-viewer` shows it).

#include "core/clock.h"
#include "core/event_loop.h"
#include "core/loop_keep_alive.h"
#include "core/service_notifier.h"

#include <string>

namespace velmora::console {

class Console;

// What the console is doing, in one line.
std::string service_status(const Console& console);

class ServiceReporter {
public:
    // Add it to the console's loop before the loop runs.
    ServiceReporter(Clock& clock, EventLoop& loop, const Console& console, ServiceNotifier& notifier);

private:
    void reportStatus();

    const Console& console_;
    ServiceNotifier& notifier_;
    LoopKeepAlive keepAlive_;
    std::string reportedStatus_;
};

}  // namespace velmora::console
