/*
 * Sets up the shared context that handlers work on and binds the port on request.
 */
#include "form/engine_context.h"

namespace velmora::form {

EngineContext::EngineContext(Clock& clock, ConsoleView& view, PortBinder bindPort, std::function<void()> onTimer1Tick,
                             std::function<void()> onTimer2Tick)
    : clock(clock),
      view(view),
      Timer1(clock, 5000, std::move(onTimer1Tick)),
      Timer2(clock, 250, std::move(onTimer2Tick)),
      bindPort_(std::move(bindPort))
{
}

device::PortLibrary EngineContext::bindPortLibrary()
{
    // Calling an empty std::function would throw, so no binder yields a default library.
    return bindPort_ ? bindPort_(clock) : device::PortLibrary{};
}

}  // namespace velmora::form
