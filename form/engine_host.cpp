/*
 * Owns the engine's thread, which runs the loop until the destructor stops and joins it.
 */
#include "form/engine_host.h"

namespace velmora::form {

EngineHost::EngineHost(Console::PortBinder bindPort, audio::AudioLibrary& audio, ConsoleView& view)
    : loop_(clock_), console_(clock_, loop_, std::move(bindPort), audio, view), thread_([this] { loop_.run(); })
{
}

EngineHost::~EngineHost()
{
    endNow();
    loop_.stop();
    thread_.join();
}

void EngineHost::endNow()
{
    // Set before the interrupt, so a handler that wakes already sees it.
    console_.ending = true;
    clock_.interrupt();
}

void EngineHost::post(std::function<void(Console&)> action)
{
    loop_.post([this, action = std::move(action)] { action(console_); });
}

}  // namespace velmora::form
