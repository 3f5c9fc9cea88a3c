#pragma once
// What every handler of the console works on: the clock, the form, the
// program's variables, the port, the two timers and the view. The subsystems
// get this and the named siblings they call, never the whole console.

#include "core/clock.h"
#include "core/event_loop.h"
#include "device/port_library.h"
#include "form/console_view.h"
#include "form/form_model.h"
#include "form/program_state.h"

#include <atomic>
#include <functional>
#include <string>

namespace velmora::form {

class EngineContext {
public:
    // Binds the port during start-up, when its turn comes, with the
    // console's clock (the simulated viewer lives in it).
    using PortBinder = std::function<device::PortLibrary(Clock&)>;

    EngineContext(Clock& clock, ConsoleView& view, PortBinder bindPort, std::function<void()> onTimer1Tick,
                  std::function<void()> onTimer2Tick);
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // Binds the port through the binder given at construction.
    device::PortLibrary bindPortLibrary();
    // Shows a message box (owned by the window).
    void showMessage(const std::string& text) { view.showMessage(text); }

    Clock& clock;
    // Set when the program is ending and may not wait for a sequence to run
    // its course: sequences then stop at once, motor off.
    std::atomic<bool> ending{false};
    ConsoleView& view;
    FormModel form;
    ProgramState vars;
    device::PortLibrary port;
    Timer Timer1;
    Timer Timer2;

private:
    PortBinder bindPort_;
};

}  // namespace velmora::form
