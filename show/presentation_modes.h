#pragma once
// The four presentation modes: how a presentation starts, when the drum
// advances, which track plays and how the presentation ends.
//
//   Mode A  a track per slide; the next-slide button skips ahead, language
//           buttons switch the slide on view to another language
//   Mode B  one track, its length divided evenly over the slides
//   Mode C  one track, slides at the moments recorded in the table
//   Mode D  no audio, slides at a fixed interval or on the next-slide button

#include "audio/player.h"
#include "config/settings.h"
#include "form/engine_context.h"

namespace velmora::show {

class ShowController;
class ViewerOperations;

// The items of the presentation-mode list ComboBox4.
enum class Mode { None = 0, A = 1, B = 2, C = 3, D = 4 };

class PresentationModes {
public:
    PresentationModes(form::EngineContext& context, ShowController& show, ViewerOperations& viewer,
                      audio::Player& player, config::Settings& settings)
        : context_(context),
          show_(show),
          viewer_(viewer),
          player_(player),
          settings_(settings)
    {
    }

    // The selected mode; Mode::None for the blank item or no selection.
    Mode selected() const;

    void viewer_mode_A(int code);
    void viewer_mode_B(int code);
    void viewer_mode_C(int code);
    void viewer_mode_D();

    // Per-mode rules of the show tick (Timer2) and, for mode D, of the
    // hand-button poll (Timer1).
    void modeATick();
    void modeBTick();
    void modeCTick();
    void modeDPoll();

    // The presentation-mode list: the controls that the chosen mode uses.
    void ComboBox4Change();

    // Whether a visitor may choose `language` (1..4) in the selected mode.
    bool languageOffered(int language) const;

private:
    // The drum brings the next slide of the presentation.
    void advanceDrum();
    int slideCount() const;
    int languageCount() const;    // ComboBox6
    int viewTimeSeconds() const;  // ComboBox9
    // Edit24, Edit26 and Playstream for the track of (row, language); the
    // mode-A language switch shows the entry with its folder.
    void startTrack(int row, int language, bool showFolder = false);
    // The start of a mode-B or mode-C presentation, after the track has
    // been chosen: the first slide, then the timers of a running track.
    void startSingleTrack(int firstSlideRow, int language, bool waitAfterStep);
    void endPresentationA();
    void endPresentationBOrC();
    void endPresentationD();
    void showCurrentSlide();

    form::EngineContext& context_;
    ShowController& show_;
    ViewerOperations& viewer_;
    audio::Player& player_;
    config::Settings& settings_;
};

}  // namespace velmora::show
