#pragma once
// Runs a Console on a thread of its own with a steady clock: the program's
// engine. The window posts the operator's actions here and receives the form
// through its ConsoleView after every handler.

#include "console/console.h"
#include "console/service_status.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "core/service_notifier.h"

#include <functional>
#include <memory>
#include <thread>

namespace velmora::console {

// Something that lives beside the console on the engine's thread (the
// statistics): made before the loop runs, told once the loop has stopped,
// destroyed before the console.
class EngineExtension {
public:
    virtual ~EngineExtension() = default;
    virtual void engineStopped() {}
};
using EngineExtensionFactory = std::function<std::unique_ptr<EngineExtension>(Clock&, EventLoop&, Console&)>;

class EngineHost {
public:
    // The notifier hears the engine's keep-alives and status; by default
    // nobody does. `extend`, when given, adds an extension to the engine.
    EngineHost(Console::PortBinder bindPort, audio::AudioLibrary& audio, form::ConsoleView& view,
               ServiceNotifier& notifier = noServiceManager(), const EngineExtensionFactory& extend = {});
    ~EngineHost();  // stops the thread after the handler that runs
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Thread-safe: runs `action` on the engine's thread, as one handler.
    void post(std::function<void(Console&)> action);

    // Thread-safe: the program is ending and will not wait for the handler
    // that runs. Its pauses end at once, a sequence stops with the motor
    // off, and no sequence starts any more.
    void endNow();

private:
    static ServiceNotifier& noServiceManager();

    InterruptibleSteadyClock clock_;
    EventLoop loop_;
    Console console_;
    ServiceReporter serviceReporter_;
    std::unique_ptr<EngineExtension> extension_;
    std::thread thread_;
};

}  // namespace velmora::console
