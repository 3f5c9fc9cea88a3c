#include "show/show_controller.h"

#include "form/console.h"

namespace velmora::show {

// Starting and stopping the show, the presentation modes and the recording
// of change moments are not built yet: these handlers are the places where
// they go.
void ShowController::Button2Click() {}
void ShowController::Button6Click() {}
void ShowController::read_button() {}
void ShowController::Button5Click() {}
void ShowController::Button9Click() {}
void ShowController::ComboBox4Change() {}

void ShowController::Timer2Timer()
{
    form::Console& c = console_;
    c.vars.audioPosition = c.player.position_query();
    c.form.at("ScrollBar1").position = audio::Player::scroll_position(c.vars.audioPosition);
}

}  // namespace velmora::show
