#pragma once
// The configuration file's format: 102 lines, each ended by CR LF. The odd
// lines carry keys for a human reader; the reader takes the settings by their
// position only.
//
//   lines 1-18    nine settings, each a key line and a value line
//   lines 19-102  the sound-track table, language 1 slides 1-21, then
//                 languages 2, 3 and 4; each cell byte for byte

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::config {

inline constexpr const char* kConfigFileName = "Velmora_viewer.cfg";

inline constexpr int kStoredLanguages = 4;
inline constexpr int kStoredRows = 21;
inline constexpr int kNumberSettings = 8;  // the value lines 2 to 16

// The settings as the file holds them.
struct StoredSettings {
    // Lines 2, 4, ..., 16: the item indices of ComboBox1 to ComboBox6, then
    // displayLanguage, then the item index of ComboBox9.
    std::array<std::int32_t, kNumberSettings> numbers{};
    bool showAtStartup = false;  // line 18
    // tracks[language - 1][row - 1], lines 19 to 102.
    std::array<std::array<std::string, kStoredRows>, kStoredLanguages> tracks;
};

// The whole file, byte for byte.
std::string config_text(const StoredSettings& settings);

// Reads a text line by line. A line ends with CR LF or with CR alone; a lone
// LF stays in the line. Past the end every line is empty.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    // The next line into `text`; true when at least one byte was read.
    bool read_line(std::string& text);

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// A value line as a signed 32-bit decimal number: an optional minus sign
// and digits, nothing else. Nothing for any other text.
std::optional<std::int32_t> parse_number(std::string_view line);
// The error for a value line that is not a number.
std::string invalid_number_message(std::string_view line);

// What a file holds, as far as it could be read.
struct ConfigReading {
    // The value lines converted before the first that is not a number, in
    // file order (all eight when `error` is empty).
    std::vector<std::int32_t> numbers;
    // The conversion error that stopped the reading; empty when none.
    std::string error;
    // Lines 18 and up, valid only when `error` is empty.
    bool showAtStartup = false;
    std::array<std::array<std::string, kStoredRows>, kStoredLanguages> tracks;
};

ConfigReading read_config(std::string_view bytes);

}  // namespace velmora::config
