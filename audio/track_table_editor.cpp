#include "audio/track_table_editor.h"

#include "core/utf8_names.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace velmora::audio {

std::string name_part(const std::string& path)
{
    const auto separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int TrackTableEditor::selectedColumn() const
{
    const int index = std::as_const(context_.form).at("ComboBox8").itemIndex;
    return (index >= 1 && index <= 4) ? index : 1;
}

void TrackTableEditor::ComboBox8Change()
{
    form::EngineContext& c = context_;
    form::ControlState& selector = c.form.at("ComboBox8");
    // The empty item (or no valid choice at all) shows language 1.
    if (selector.itemIndex < 1 || selector.itemIndex > 4)
        selector.itemIndex = 1;
    for (int row = 1; row <= form::kTrackRows; ++row)
        c.form.row("Edit", row).text = name_part(c.vars.trackTable.cell(row, selector.itemIndex));
}

void TrackTableEditor::SpeedButtonClick(int row)
{
    form::EngineContext& c = context_;
    if (row < 1 || row > form::kTrackRows)
        return;
    std::string initialLocation = c.vars.lastAudioFile;
    if (initialLocation.empty()) {
        std::error_code error;
        initialLocation = utf8_from_path(std::filesystem::current_path(error));
    }
    c.view.chooseAudioFile(row, initialLocation, kAudioFileFilter);
}

void TrackTableEditor::audioFileChosen(int row, const std::string& path)
{
    form::EngineContext& c = context_;
    if (row < 1 || row > form::kTrackRows || path.empty())
        return;
    c.form.row("Edit", row).text = name_part(path);
    c.vars.trackTable.cell(row, selectedColumn()) = path;
    c.vars.lastAudioFile = path;
}

void TrackTableEditor::ImageClick(int row)
{
    form::EngineContext& c = context_;
    if (row < 1 || row > form::kTrackRows)
        return;
    c.vars.trackToPlay = c.vars.trackTable.cell(row, selectedColumn());
    if (onPreview)
        onPreview();
    player_.Playstream();
    c.form.at("Edit24").text = std::as_const(c.form).row("Edit", row).text;
}

}  // namespace velmora::audio
