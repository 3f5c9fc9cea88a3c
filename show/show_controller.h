#pragma once
// The show: "Start show", "Stop show", the hand-button poll on Timer1, the
// show tick on Timer2, and the presentation modes and the recording of
// change moments that they drive.

#include "show/presentation_modes.h"
#include "show/recording.h"
#include "show/show_observer.h"

#include <optional>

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

    // Who hears what the show does; nobody until set. Set it before the
    // engine runs.
    void setObserver(ShowObserver& observer) { observer_ = &observer; }
    ShowObserver& observer() const { return *observer_; }

    // The hand-button scan of the poll: the button code, after noting a
    // language button that no language stands behind.
    int scan_buttons();

    // What the modes and the player report of a presentation; each reaches
    // the observer only when it makes sense (a slide of no presentation is
    // not reported).
    void presentation_started(std::optional<int> language);
    void slide_shown();
    void language_changed(int language);
    void presentation_ended(PresentationOutcome outcome);
    // A track could not be loaded: the show, if it runs, is halted.
    void audio_fault();

private:
    void set_manual_controls_enabled(bool enabled);

    form::Console& console_;
    bool running_ = false;
    ShowObserver* observer_ = &no_show_observer();
    // A presentation that the observer heard start and not yet end.
    bool presentationOpen_ = false;
    // The code of the previous scan: a button held over several polls is
    // one press.
    int lastButtonCode_ = 0;

public:
    PresentationModes modes;
    ChangeMomentRecording recording;
};

}  // namespace velmora::show
