#include "show/recording.h"

#include "show/number_text.h"
#include "show/show_controller.h"
#include "show/viewer_operations.h"

#include <string>

namespace velmora::show {

namespace {
constexpr int kAfterStepWaitMs = 1000;
}  // namespace

void ChangeMomentRecording::Button5Click()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    v.trackToPlay = v.trackTable.cell(1, tracks_.selectedColumn());
    // As with a row preview: no mode-C rule may step the drum by itself at
    // the moments already in the table while the operator records.
    show_.resetPresentation();
    player_.Playstream();
    v.recordingActive = true;
    viewer_.change_slide();
    v.currentSlide = 2;
}

bool ChangeMomentRecording::storingRowValid() const
{
    const form::ProgramState& v = context_.vars;
    return v.recordingActive && v.currentSlide >= 2 && v.currentSlide <= v.slideCount - 1;
}

void ChangeMomentRecording::Button9Click()
{
    if (storingRowValid())
        storeMoment();
    else
        endRecording();
}

void ChangeMomentRecording::storeMoment()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    const int column = tracks_.selectedColumn();
    // The position of the latest show tick, always with a point: mode C reads
    // it back that way whatever the machine's locale.
    v.trackTable.cell(v.currentSlide, column) = general_text(v.audioPosition, '.');
    v.currentSlide += 1;
    c.form.at("Edit23").text = std::to_string(v.currentSlide);
    c.form.at("Edit22").text = std::to_string(column);
    viewer_.change_slide();
    c.clock.sleepMs(kAfterStepWaitMs);
    tracks_.ComboBox8Change();
}

void ChangeMomentRecording::endRecording()
{
    form::EngineContext& c = context_;
    show_.stop();
    c.showMessage(c.vars.lastSlideMessage);
    c.vars.recordingActive = false;
}

}  // namespace velmora::show
