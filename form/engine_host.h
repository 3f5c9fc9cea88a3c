#pragma once
// Runs a Console on a thread of its own with a steady clock: the program's
// engine. The window posts the operator's actions here and receives the form
// through its ConsoleView after every handler.

#include "core/clock.h"
#include "core/event_loop.h"
#include "form/console.h"

#include <functional>
#include <memory>
#include <thread>

namespace velmora::form {

class EngineHost {
public:
    EngineHost(Console::PortBinder bindPort, audio::AudioLibrary& audio, ConsoleView& view);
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
    InterruptibleSteadyClock clock_;
    EventLoop loop_;
    Console console_;
    std::thread thread_;
};

}  // namespace velmora::form
