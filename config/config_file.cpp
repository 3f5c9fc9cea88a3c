/*
 * Writes and reads settings as lines whose position alone gives them meaning. config_text and
 * read_config walk the same order, numbers, startup flag, then the track table by language and
 * row, so a change to one must be matched in the other. read_config draws its lines from one
 * LineReader that only moves forward, and stops at the first number parse_number refuses.
 */
#include "config/config_file.h"

#include <charconv>

namespace velmora::config {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNumberKeys[kNumberSettings] = {
    "viewer_type", "max_slide",     "right_lpt",        "viewer_mode",
    "interval",    "languagepanel", "Display_language", "Viewing_time",
};
constexpr std::string_view kShowAtStartupKey = "Show_at_startup";

}  // namespace

std::string config_text(const StoredSettings& settings)
{
    std::string text;
    for (int i = 0; i < kNumberSettings; ++i) {
        text.append(kNumberKeys[i]).append(kLineEnd);
        text.append(std::to_string(settings.numbers[i])).append(kLineEnd);
    }
    text.append(kShowAtStartupKey).append(kLineEnd);
    text.append(settings.showAtStartup ? "1" : "0").append(kLineEnd);
    for (const auto& language : settings.tracks)
        for (const std::string& cell : language)
            text.append(cell).append(kLineEnd);
    return text;
}

// From "ab\r\ncd" the calls give "ab", then "cd" although no CR ends it, then false with empty
// text.
bool LineReader::read_line(std::string& text)
{
    text.clear();
    bool readSome = false;
    while (position_ < bytes_.size()) {
        const char byte = bytes_[position_++];
        readSome = true;
        if (byte == '\r') {
            // CR alone ends the line too: a byte after it other than LF
            // begins the next line.
            if (position_ < bytes_.size() && bytes_[position_] == '\n')
                ++position_;
            return true;
        }
        text.push_back(byte);
    }
    return readSome;
}

std::optional<std::int32_t> parse_number(std::string_view line)
{
    std::int32_t number = 0;
    const char* first = line.data();
    const char* last = first + line.size();
    // from_chars takes a leading minus sign and digits only: no blanks, no
    // plus sign, no other notation, and nothing beyond 32 bits.
    const auto [end, error] = std::from_chars(first, last, number);
    // from_chars stops without an error at the first byte that does not fit: "12x" yields 12 with
    // end at the x, so only the last test refuses it.
    if (line.empty() || error != std::errc() || end != last)
        return std::nullopt;
    return number;
}

std::string invalid_number_message(std::string_view line)
{
    std::string message = "\"";
    message.append(line).append("\" is an invalid integer");
    return message;
}

ConfigReading read_config(std::string_view bytes)
{
    ConfigReading reading;
    LineReader reader(bytes);
    std::string line;
    for (int i = 0; i < kNumberSettings; ++i) {
        reader.read_line(line);  // the key, not looked at
        reader.read_line(line);
        // Past the end the line is empty, so a file cut short among the numbers gives an error;
        // one cut later just leaves false and empty cells.
        const std::optional<std::int32_t> number = parse_number(line);
        if (!number) {
            reading.error = invalid_number_message(line);
            return reading;
        }
        reading.numbers.push_back(*number);
    }
    reader.read_line(line);
    reader.read_line(line);
    reading.showAtStartup = !line.empty() && line.front() == '1';
    for (auto& language : reading.tracks)
        for (std::string& cell : language)
            reader.read_line(cell);
    return reading;
}

}  // namespace velmora::config
