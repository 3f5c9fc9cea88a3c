#include "device/viewer_operations.h"

#include "device/viewer_sequences.h"
#include "form/console.h"

#include "core/termination.h"

#include <iostream>

namespace velmora::device {

void ViewerOperations::bind_port()
{
    form::Console& c = console_;
    c.port = c.bind_port_library();
    if (!c.port.complete()) {
        c.form.caption = "Error";
        // The caption is all the window says; the reason goes to the console
        // for whoever sets the machine up.
        std::cerr << "Velmora_viewer: the port is not usable: " << c.port.problem << '\n';
    }
}

bool ViewerOperations::ending() const
{
    return console_.ending.load() || termination_signal() != 0;
}

void ViewerOperations::report(const SequenceOutcome& outcome)
{
    if (outcome.problem.empty()) {
        lastProblem_.clear();
        return;
    }
    if (outcome.problem != lastProblem_)
        std::cerr << "Velmora_viewer: " << outcome.problem << '\n';
    lastProblem_ = outcome.problem;
}

void ViewerOperations::light_up()
{
    form::Console& c = console_;
    report(switch_lamp_on(c.port, c.vars.portAddress, c.clock, [this] { return ending(); }));
    c.vars.portLatch = kLampBit;
}

void ViewerOperations::light_out()
{
    form::Console& c = console_;
    report(switch_all_off(c.port, c.vars.portAddress, c.clock, [this] { return ending(); }));
    c.vars.portLatch = 0;
}

void ViewerOperations::change_slide()
{
    form::Console& c = console_;
    report(advance_one_slide(c.port, c.vars.portAddress, c.clock, [this] { return ending(); }));
    c.vars.portLatch = kLampBit;
}

void ViewerOperations::go_home()
{
    form::Console& c = console_;
    c.Timer1.setEnabled(true);
    c.Timer2.setEnabled(false);
    const SequenceOutcome outcome = return_to_zero(
        c.port, c.vars.portAddress, c.clock, [this] { return ending(); }, [&c] { c.player.Button7Click(); });
    report(outcome);

    c.vars.portLatch = 0;
    c.vars.currentSlide = 0;
    c.vars.currentLanguage = 1;
    c.form.at("Edit23").text = std::to_string(c.vars.currentSlide);
    c.vars.elapsedMs = 0;
    c.vars.presentationActive = false;

    if (outcome.end == SequenceEnd::ZeroNotReached) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kZeroSearchLimit).count();
        c.showMessage("The viewer did not reach its zero position within " + std::to_string(seconds) +
                      " seconds.\r\nThe drum motor has been switched off: check the viewer's cable, power "
                      "and zero sensor.");
    }
}

int ViewerOperations::button_pressed()
{
    form::Console& c = console_;
    const HandButtonScan scan = scan_hand_buttons(c.port, c.vars.portAddress, c.vars.portLatch, c.vars.scanValue,
                                                  c.clock, [this] { return ending(); });
    report(scan.outcome);
    return scan.code;
}

}  // namespace velmora::device
