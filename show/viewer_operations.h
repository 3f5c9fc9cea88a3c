#pragma once
// The console's viewer operations and the four buttons of the "Action" group
// that call them. The port sequences themselves are shared with the
// single-action programs (viewer_sequences.h).

#include "device/viewer_sequences.h"

#include <string>

namespace velmora::form {
class Console;
}

namespace velmora::device {

class ViewerOperations {
public:
    explicit ViewerOperations(form::Console& console) : console_(console) {}

    // Start-up: bind the port; a library or entry point that is missing
    // turns the caption into "Error".
    void bind_port();

    void light_up();
    void light_out();
    void change_slide();
    void go_home();
    int button_pressed();

    void Button1Click() { change_slide(); }
    void Button3Click() { light_up(); }
    void Button4Click() { light_out(); }
    void Button8Click() { go_home(); }

private:
    // True when the console is ending: sequences stop at once, motor off.
    bool ending() const;
    // Reports a sequence that did not run whole on the console's stderr, each
    // problem once while it lasts (the poll would repeat it ten times a second).
    void report(const SequenceOutcome& outcome);

    form::Console& console_;
    std::string lastProblem_;
};

}  // namespace velmora::device
