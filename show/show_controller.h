#pragma once
// The show: "Start show", "Stop show", the hand-button poll on Timer1, the
// show tick on Timer2, and the presentation modes and the recording of
// change moments that they drive.

#include "audio/player.h"
#include "audio/track_table_editor.h"
#include "config/settings.h"
#include "form/engine_context.h"
#include "show/presentation_modes.h"
#include "show/recording.h"
#include "show/show_observer.h"
#include "show/viewer_operations.h"

#include <optional>

namespace velmora::show {

// What the show is doing, as the status line and the remote controls see it.
enum class ShowState {
    Stopped,     // no show; the operator has the controls
    Recording,   // change moments are being recorded
    Waiting,     // the show runs and waits for a visitor
    Presenting,  // a presentation is under way
    Halted,      // an audio fault halted the show until it is started again
};

// The one owner of the show's state: every start, stop and end of a show or
// a presentation goes through the verbs below, whoever asks for it (the
// window's buttons, the start-up, the player, the remote controls).
class ShowController {
public:
    ShowController(form::EngineContext& context, ViewerOperations& viewer, audio::Player& player,
                   audio::TrackTableEditor& tracks, config::Settings& settings)
        : context_(context),
          viewer_(viewer),
          player_(player),
          modes(context, *this, viewer, player, settings),
          recording(context, *this, viewer, player, tracks)
    {
    }

    // The show's verbs.
    void start();  // the show runs from the drum's zero position
    void stop();   // the show ends: lamp out, the operator has the controls
    // No presentation goes on: the next press starts a new one.
    void resetPresentation();
    // A presentation is under way: the show tick follows it.
    void markPresentationActive();
    // Back to the state of a console that has just started (defaults loaded).
    void reset();
    // A track could not be loaded: the show, if it runs, halts until it is
    // started again.
    void haltForAudioFault();
    ShowState state() const;

    void Button2Click() { start(); }                     // "Start show"
    void Button6Click() { stop(); }                      // "Stop show"
    void read_button();                                  // Timer1
    void Timer2Timer();                                  // Timer2
    void Button5Click() { recording.Button5Click(); }    // "Start recording"
    void Button9Click() { recording.Button9Click(); }    // "Change slide" of the recording
    void ComboBox4Change() { modes.ComboBox4Change(); }  // the presentation-mode list

    // Between "Start show" and "Stop show" (also while halted by an audio
    // fault).
    bool running() const { return running_; }

    // Who hears what the show does; nobody until added. An observer is
    // added and removed on the engine's thread (or before its loop runs).
    void addObserver(ShowObserver& observer) { observers_.add(observer); }
    void removeObserver(ShowObserver& observer) { observers_.remove(observer); }
    // Tells every observer.
    ShowObserver& observer() { return observers_; }

    // While closing by the opening hours: a presentation under way goes on,
    // no new one starts. "Start show" and "Stop show" take visitors again.
    void setTakingVisitors(bool taking) { takingVisitors_ = taking; }
    bool takingVisitors() const { return takingVisitors_; }

    // The hand-button scan of the poll: the button code, after noting a
    // language button that no language stands behind.
    int scanButtons();

    // What the modes and the player report of a presentation; each reaches
    // the observer only when it makes sense (a slide of no presentation is
    // not reported).
    void presentationStarted(std::optional<int> language);
    void slideShown();
    void languageChanged(int language);
    void presentationEnded(PresentationOutcome outcome);

private:
    void setManualControlsEnabled(bool enabled);

    form::EngineContext& context_;
    ViewerOperations& viewer_;
    audio::Player& player_;
    bool running_ = false;
    ShowObservers observers_;
    bool takingVisitors_ = true;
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
