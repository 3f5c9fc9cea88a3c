#pragma once
// The "Sound track configuration" group: the language column shown, the 21
// rows' name fields, their "..." file choice and their play pictures.

#include "audio/player.h"
#include "form/engine_context.h"

#include <functional>
#include <string>

namespace velmora::audio {

inline constexpr const char* kAudioFileFilter = "Audio file |*.wav;*.mp3;*.mp2;*.mp1;*.aif;*.ogg";

// The name part of a path: the text after the last backslash, slash or colon.
std::string name_part(const std::string& path);

class TrackTableEditor {
public:
    TrackTableEditor(form::EngineContext& context, Player& player) : context_(context), player_(player) {}

    void ComboBox8Change();
    void SpeedButtonClick(int row);
    void ImageClick(int row);
    // The answer of the file dialog that SpeedButtonClick(row) asked for.
    void audioFileChosen(int row, const std::string& path);

    // The column that the rows show: ComboBox8's item index, 1..4.
    int selectedColumn() const;

    // Told before a row's track plays: no presentation goes on beside it.
    std::function<void()> onPreview;

private:
    form::EngineContext& context_;
    Player& player_;
};

}  // namespace velmora::audio
