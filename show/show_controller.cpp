#include "show/show_controller.h"

#include "form/console.h"

namespace velmora::show {

namespace {
constexpr int kPollIntervalMs = 100;  // the hand buttons while a show runs
}  // namespace

void ShowController::set_manual_controls_enabled(bool enabled)
{
    form::FormModel& f = console_.form;
    static constexpr form::ControlName kManualControls[] = {"Button1", "Button3",   "Button4",
                                                           "Button8", "GroupBox2", "GroupBox3"};
    for (form::ControlName name : kManualControls)
        f.at(name).enabled = enabled;
}

void ShowController::Button2Click()
{
    form::Console& c = console_;
    form::ProgramState& v = c.vars;
    set_manual_controls_enabled(false);
    running_ = true;
    c.viewer.go_home();
    c.Timer1.setEnabled(true);
    c.Timer2.setEnabled(true);
    c.Timer1.setInterval(kPollIntervalMs);
    v.elapsedMs = 0;
    v.audioFault = false;
    form::ControlState& status = c.form.at("Label19");
    status.color = form::kColorLime;
    status.text = "Show running!";
    v.currentSlide = 0;
    v.presentationActive = false;
    v.currentLanguage = 1;
}

void ShowController::Button6Click()
{
    form::Console& c = console_;
    form::FormModel& f = c.form;
    running_ = false;
    c.Timer1.setEnabled(false);
    c.Timer2.setEnabled(false);
    c.player.Button7Click();
    form::ControlState& status = f.at("Label19");
    status.color = form::kColorNone;
    status.text = "Show stopped";
    f.at("Edit22").text = "0";
    f.at("Edit23").text = "0";
    f.at("Edit26").text = "1";
    set_manual_controls_enabled(true);
    c.viewer.light_out();
    c.vars.currentSlide = 0;
    c.vars.currentLanguage = 1;
}

void ShowController::read_button()
{
    form::Console& c = console_;
    // "Return to zero" switches the poll on while the show is stopped: the
    // status label then reads "Show stopped" and the operator has the
    // controls, so no visitor is served.
    if (!running_ || c.vars.audioFault)
        return;
    switch (modes.selected()) {
    case Mode::A: {
        const int code = c.viewer.button_pressed();
        if (code == 1) {
            c.vars.presentationActive = true;
            c.Timer2.setEnabled(true);
            modes.viewer_mode_A(1);
        } else if (code >= 2 && code <= 5) {
            modes.viewer_mode_A(code);
        }
        break;
    }
    case Mode::B: {
        c.Timer2.setEnabled(false);
        if (const int code = c.viewer.button_pressed(); code >= 1 && code <= 5)
            modes.viewer_mode_B(code);
        break;
    }
    case Mode::C: {
        c.Timer2.setEnabled(false);
        if (const int code = c.viewer.button_pressed(); code >= 1 && code <= 5)
            modes.viewer_mode_C(code);
        break;
    }
    case Mode::D:
        modes.mode_D_poll();
        break;
    case Mode::None:
        break;
    }
}

void ShowController::Timer2Timer()
{
    form::Console& c = console_;
    c.vars.audioPosition = c.player.position_query();
    c.form.at("ScrollBar1").position = audio::Player::scroll_position(c.vars.audioPosition);
    if (!c.vars.presentationActive)
        return;
    switch (modes.selected()) {
    case Mode::A:
        modes.mode_A_tick();
        break;
    case Mode::B:
        modes.mode_B_tick();
        break;
    case Mode::C:
        modes.mode_C_tick();
        break;
    case Mode::D:
    case Mode::None:
        break;
    }
}

}  // namespace velmora::show
