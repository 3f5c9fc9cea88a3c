#pragma once
// The show: "Start show", "Stop show", the hand-button poll on Timer1, the
// show tick on Timer2, and the presentation modes and the recording of
// change moments that they drive.

#include "show/presentation_modes.h"
#include "show/recording.h"

namespace velmora::form {
class Console;
}

namespace velmora::show {

class ShowController {
public:
    explicit ShowController(form::Console& console) : console_(console), modes(console), recording(console) {}

    void Button2Click();  // "Start show"
    void Button6Click();  // "Stop show"
    void read_button();   // Timer1
    void Timer2Timer();   // Timer2
    void Button5Click() { recording.Button5Click(); }  // "Start recording"
    void Button9Click() { recording.Button9Click(); }  // "Change slide" of the recording
    void ComboBox4Change() { modes.ComboBox4Change(); }  // the presentation-mode list

    // Between "Start show" and "Stop show" (also while halted by an audio
    // fault).
    bool running() const { return running_; }

private:
    void set_manual_controls_enabled(bool enabled);

    form::Console& console_;
    bool running_ = false;

public:
    PresentationModes modes;
    ChangeMomentRecording recording;
};

}  // namespace velmora::show
