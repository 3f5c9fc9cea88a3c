#pragma once
// Recording the change moments of mode C: the operator listens to a
// language's track and presses "Change slide" where each slide should come.

#include "audio/player.h"
#include "audio/track_table_editor.h"
#include "form/engine_context.h"
#include "show/change_moment_edit.h"

#include <vector>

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

    // The moments of the selected column for the change-moment editor. Its
    // track is empty unless mode C is chosen, no show runs and row 1 of the
    // column holds a track: the editor then has nothing to edit.
    ChangeMomentSheet editableSheet() const;
    // The editor's OK: `moments` into rows 2.. of `column`, as presses of
    // "Change slide" would store them, never past row n-1; the rows after
    // the last moment keep their cells. The row fields show the column again.
    void storeEditedMoments(int column, const std::vector<double>& moments);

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
