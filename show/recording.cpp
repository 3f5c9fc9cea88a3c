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
    v.trackTable.cell(v.currentSlide, column) = moment_text(v.audioPosition);
    v.currentSlide += 1;
    c.form.at("Edit23").text = std::to_string(v.currentSlide);
    c.form.at("Edit22").text = std::to_string(column);
    viewer_.change_slide();
    c.clock.sleepMs(kAfterStepWaitMs);
    tracks_.ComboBox8Change();
}

ChangeMomentSheet ChangeMomentRecording::editableSheet() const
{
    const form::EngineContext& c = context_;
    const form::ProgramState& v = c.vars;
    ChangeMomentSheet sheet;
    sheet.column = tracks_.selectedColumn();
    sheet.slideCount = v.slideCount;
    if (show_.modes.selected() != Mode::C || show_.running())
        return sheet;
    sheet.trackPath = v.trackTable.cell(1, sheet.column);
    for (int row = 2; row <= v.slideCount - 1; ++row)
        sheet.momentCells.push_back(v.trackTable.cell(row, sheet.column));
    return sheet;
}

void ChangeMomentRecording::storeEditedMoments(int column, const std::vector<double>& moments)
{
    form::ProgramState& v = context_.vars;
    int row = 2;
    for (double seconds : moments) {
        if (row > v.slideCount - 1)
            break;
        v.trackTable.cell(row++, column) = moment_text(seconds);
    }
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
