#pragma once
// Recording the change moments of mode C: the operator listens to a
// language's track and presses "Change slide" where each slide should come.

#include "audio/player.h"
#include "audio/track_table_editor.h"
#include "form/engine_context.h"

namespace velmora::show {

class ShowController;
class ViewerOperations;

class ChangeMomentRecording {
public:
    ChangeMomentRecording(form::EngineContext& context, ShowController& show, ViewerOperations& viewer,
                          audio::Player& player, audio::TrackTableEditor& tracks)
        : context_(context),
          show_(show),
          viewer_(viewer),
          player_(player),
          tracks_(tracks)
    {
    }

    void Button5Click();  // "Start recording"
    void Button9Click();  // "Change slide" of the recording

private:
    // The row the next press stores into, while it is one that holds a
    // moment: 2..n-1 (row 1 holds the track itself).
    bool storingRowValid() const;
    void storeMoment();
    void endRecording();

    form::EngineContext& context_;
    ShowController& show_;
    ViewerOperations& viewer_;
    audio::Player& player_;
    audio::TrackTableEditor& tracks_;
};

}  // namespace velmora::show
