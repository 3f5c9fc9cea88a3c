#pragma once
// The "Sound track configuration" group: the language column shown, the 21
// rows' name fields, their "..." file choice and their play pictures.

#include <string>

namespace velmora::form {
class Console;
}

namespace velmora::audio {

inline constexpr const char* kAudioFileFilter = "Audio file |*.wav;*.mp3;*.mp2;*.mp1;*.aif;*.ogg";

// The name part of a path: the text after the last backslash, slash or colon.
std::string name_part(const std::string& path);

class TrackTableEditor {
public:
    explicit TrackTableEditor(form::Console& console) : console_(console) {}

    void ComboBox8Change();
    void SpeedButtonClick(int row);
    void ImageClick(int row);
    // The answer of the file dialog that SpeedButtonClick(row) asked for.
    void audio_file_chosen(int row, const std::string& path);

    // The column that the rows show: ComboBox8's item index, 1..4.
    int selected_column() const;

private:
    form::Console& console_;
};

}  // namespace velmora::audio
