#include "show/recording.h"

#include "form/console.h"
#include "show/number_text.h"

#include <string>

namespace velmora::show {

namespace {
constexpr int kAfterStepWaitMs = 1000;
}  // namespace

void ChangeMomentRecording::Button5Click()
{
    form::Console& c = console_;
    form::ProgramState& v = c.vars;
    v.trackToPlay = v.trackTable.cell(1, c.tracks.selected_column());
    // As with a row preview: no mode-C rule may step the drum by itself at
    // the moments already in the table while the operator records.
    v.presentationActive = false;
    c.player.Playstream();
    v.recordingActive = true;
    c.viewer.change_slide();
    v.currentSlide = 2;
}

bool ChangeMomentRecording::storing_row_valid() const
{
    const form::ProgramState& v = console_.vars;
    return v.recordingActive && v.currentSlide >= 2 && v.currentSlide <= v.slideCount - 1;
}

void ChangeMomentRecording::Button9Click()
{
    if (storing_row_valid())
        store_moment();
    else
        end_recording();
}

void ChangeMomentRecording::store_moment()
{
    form::Console& c = console_;
    form::ProgramState& v = c.vars;
    const int column = c.tracks.selected_column();
    // The position of the latest show tick, always with a point: mode C reads
    // it back that way whatever the machine's locale.
    v.trackTable.cell(v.currentSlide, column) = general_text(v.audioPosition, '.');
    v.currentSlide += 1;
    c.form.at("Edit23").text = std::to_string(v.currentSlide);
    c.form.at("Edit22").text = std::to_string(column);
    c.viewer.change_slide();
    c.clock.sleepMs(kAfterStepWaitMs);
    c.tracks.ComboBox8Change();
}

void ChangeMomentRecording::end_recording()
{
    form::Console& c = console_;
    c.show.Button6Click();
    c.showMessage(c.vars.lastSlideMessage);
    c.vars.recordingActive = false;
}

}  // namespace velmora::show
