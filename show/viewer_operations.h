#pragma once
// The console's viewer operations and the four buttons of the "Action" group
// that call them. The port sequences themselves are shared with the
// single-action programs (viewer_sequences.h).

#include "audio/player.h"
#include "device/viewer_sequences.h"
#include "form/engine_context.h"
#include "show/show_observer.h"

#include <functional>
#include <optional>
#include <string>

namespace velmora::show {

class ViewerOperations {
public:
    ViewerOperations(form::EngineContext& context, audio::Player& player) : context_(context), player_(player) {}

    // Start-up: bind the port; a library or entry point that is missing
    // turns the caption into "Error".
    void bindPort();

    void light_up();
    void light_out();
    void change_slide();
    void go_home();
    int button_pressed();

    void Button1Click() { change_slide(); }
    void Button3Click() { light_up(); }
    void Button4Click() { light_out(); }
    void Button8Click() { go_home(); }

    // Told when a return to zero has put the drum and the counts back at
    // the start: no presentation goes on.
    std::function<void()> onReturnedToZero;
    // Told of a port or drum fault (a port fault once while it lasts), and
    // whether the port answers, each time that changes.
    std::function<void(FaultSource source, int code, const std::string& text)> onFault;
    std::function<void(bool answers)> onPortStatus;

private:
    // True when the console is ending: sequences stop at once, motor off.
    bool ending() const;
    // Reports a sequence that did not run whole on the console's stderr, each
    // problem once while it lasts (the poll would repeat it ten times a second).
    void report(const device::SequenceOutcome& outcome);
    void fault(FaultSource source, int code, const std::string& text);
    void portAnswers(bool answers);

    form::EngineContext& context_;
    audio::Player& player_;
    std::string lastProblem_;
    std::optional<bool> portAnswers_;
};

}  // namespace velmora::show
