/*
 * Runs the viewer's port sequences and turns their outcomes into console lines, port status and
 * fault callbacks. bindPort() fills the port in the shared context, which the sequences then use.
 * An operation hands the port, its address, the clock and ending() to a device sequence and passes
 * the outcome to report(); those that switch something then record the new latch in the context's
 * vars. lastProblem_ and portAnswers_ remember what was told last, so that repeats stay silent.
 */
#include "show/viewer_operations.h"

#include "device/viewer_sequences.h"

#include "core/termination.h"

#include <iostream>

namespace velmora::show {

void ViewerOperations::bindPort()
{
    form::EngineContext& c = context_;
    c.port = c.bindPortLibrary();
    if (!c.port.complete()) {
        c.form.caption = "Error";
        // The caption is all the window says; the reason goes to the console
        // for whoever sets the machine up.
        std::cerr << "Velmora_viewer: the port is not usable: " << c.port.problem << '\n';
        fault(FaultSource::Port, kPortNotBound, "the port is not usable: " + c.port.problem);
    }
    portAnswers(c.port.complete());
}

void ViewerOperations::fault(FaultSource source, int code, const std::string& text)
{
    if (onFault)
        onFault(source, code, text);
}

// The optional starts unset and equals neither true nor false, so the first answer is told
// whichever it is. After a first true, another true is silent and a false is told.
void ViewerOperations::portAnswers(bool answers)
{
    if (portAnswers_ == answers)
        return;
    // Stored before the call, so a callback that leads back here finds the new value.
    portAnswers_ = answers;
    if (onPortStatus)
        onPortStatus(answers);
}

bool ViewerOperations::ending() const
{
    return context_.ending.load() || termination_signal() != 0;
}

// An empty problem clears the memory, so the same text counts as new when it returns: A, A, none,
// A prints two lines.
void ViewerOperations::report(const device::SequenceOutcome& outcome)
{
    if (outcome.problem.empty()) {
        lastProblem_.clear();
        // A sequence that ran whole (or stopped because the console ends)
        // found the port answering.
        if (outcome.end != device::SequenceEnd::Stopped && context_.port.complete())
            portAnswers(true);
        return;
    }
    if (outcome.problem != lastProblem_) {
        std::cerr << "Velmora_viewer: " << outcome.problem << '\n';
        fault(FaultSource::Port, outcome.end == device::SequenceEnd::PortBusy ? kPortBusy : kPortReadFailed,
              outcome.problem);
    }
    lastProblem_ = outcome.problem;
    portAnswers(false);
}

void ViewerOperations::light_up()
{
    form::EngineContext& c = context_;
    report(device::switch_lamp_on(c.port, c.vars.portAddress, c.clock, [this] { return ending(); }));
    c.vars.portLatch = device::kLampBit;
}

void ViewerOperations::light_out()
{
    form::EngineContext& c = context_;
    report(device::switch_all_off(c.port, c.vars.portAddress, c.clock, [this] { return ending(); }));
    c.vars.portLatch = 0;
}

void ViewerOperations::change_slide()
{
    form::EngineContext& c = context_;
    report(device::advance_one_slide(c.port, c.vars.portAddress, c.clock, [this] { return ending(); }));
    c.vars.portLatch = device::kLampBit;
}

void ViewerOperations::go_home()
{
    form::EngineContext& c = context_;
    c.Timer1.setEnabled(true);
    c.Timer2.setEnabled(false);
    const device::SequenceOutcome outcome = device::return_to_zero(
        c.port, c.vars.portAddress, c.clock, [this] { return ending(); }, [this] { player_.Button7Click(); });
    report(outcome);

    // The latch and the counts are at their starting values before onReturnedToZero runs, so the
    // callback sees slide 0 and no elapsed time.
    c.vars.portLatch = 0;
    c.vars.currentSlide = 0;
    c.vars.currentLanguage = 1;
    c.form.at("Edit23").text = std::to_string(c.vars.currentSlide);
    c.vars.elapsedMs = 0;
    if (onReturnedToZero)
        onReturnedToZero();

    // This end is told here as a fault of the drum, apart from the port problems that report()
    // handles. The cast drops fractions: a limit of 90500 ms would read as 90 seconds.
    if (outcome.end == device::SequenceEnd::ZeroNotReached) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(device::kZeroSearchLimit).count();
        fault(FaultSource::Drum, kZeroNotReached,
              "the viewer did not reach its zero position within " + std::to_string(seconds) + " seconds");
        c.showMessage("The viewer did not reach its zero position within " + std::to_string(seconds) +
                      " seconds.\r\nThe drum motor has been switched off: check the viewer's cable, power "
                      "and zero sensor.");
    }
}

// The scan is given portLatch, the value that the lamp, slide and return operations set.
int ViewerOperations::button_pressed()
{
    form::EngineContext& c = context_;
    const device::HandButtonScan scan = device::scan_hand_buttons(
        c.port, c.vars.portAddress, c.vars.portLatch, c.vars.scanValue, c.clock, [this] { return ending(); });
    report(scan.outcome);
    return scan.code;
}

}  // namespace velmora::show
