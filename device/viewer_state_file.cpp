/*
 * Turns a drum into the lines of its state text and back. Both directions take their key names
 * from one table. Reading splits the text into lines, checks the first, then sends each further
 * line through parse_numbers() for its form and take() for its range. Checks that need more than
 * one line, for missing keys and for the angle against the slide count, wait until all lines are
 * in.
 */
#include "device/viewer_state_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace velmora::device {

namespace {

// The lines after the first, by their key, in the order they are written.
enum Key { kSlides, kAngle, kUpdated, kData, kHeldUntil, kKeys };
// Indexed by Key, so the names must stand in the order of the enum; a swapped pair would put
// numbers into the wrong field.
constexpr std::array<std::string_view, kKeys> kKeyNames = {"slides", "angle_us", "updated_us", "data", "held_until_us"};

// Whole decimal numbers separated by single spaces, each with its leading
// space: " 12 -3 4".
bool parse_numbers(std::string_view text, std::vector<std::int64_t>& values)
{
    while (!text.empty()) {
        if (text.front() != ' ')
            return false;
        text.remove_prefix(1);
        std::int64_t value = 0;
        // from_chars skips no blanks and reports an overflow as an error, so a double space, a
        // trailing space and a number too large for 64 bits all fail.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data())
            return false;
        values.push_back(value);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    // Empty text also ends here, with no values; take() then rejects the line by its count.
    return true;
}

bool is_time(std::int64_t value)
{
    return value >= 0 && value <= kMaxViewerTimeUs;
}

// Puts the numbers of one line into `drum`; false when they do not fit it.
bool take(Key key, const std::vector<std::int64_t>& values, DrumModel& drum)
{
    const std::size_t expected = key == kHeldUntil ? std::size_t{DrumModel::kButtons} : std::size_t{1};
    if (values.size() != expected)
        return false;
    const std::int64_t value = values.front();
    switch (key) {
    case kSlides:
        // The range is checked on the 64-bit value, before the cast to int could change it.
        if (value < 1 || value > DrumModel::kMaxSlides)
            return false;
        drum.slides = static_cast<int>(value);
        return true;
    case kAngle:
        // Stored before it is checked: on false the reader throws and the drum is dropped. The
        // upper bound has to wait, since the slides line may come later.
        drum.angleUs = value;
        return value >= 0;
    case kUpdated:
        drum.updatedUs = value;
        return is_time(value);
    case kData:
        if (value < 0 || value > 255)
            return false;
        drum.data = static_cast<std::uint8_t>(value);
        return true;
    case kHeldUntil:
        std::copy(values.begin(), values.end(), drum.heldUntilUs);
        return std::all_of(values.begin(), values.end(), is_time);
    case kKeys:
        break;
    }
    return false;
}

std::string quoted(std::string_view line)
{
    return "\"" + std::string(line) + "\"";
}

}  // namespace

std::string viewer_state_text(const DrumModel& drum)
{
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a
    // long chain of string additions.
    std::string text(kViewerStateMagicLine);
    const std::pair<Key, std::int64_t> fields[] = {
        {kSlides, drum.slides}, {kAngle, drum.angleUs}, {kUpdated, drum.updatedUs}, {kData, drum.data}};
    for (const auto& [key, value] : fields) {
        text += '\n';
        text += kKeyNames[key];
        text += ' ';
        text += std::to_string(value);
    }
    text += '\n';
    text += kKeyNames[kHeldUntil];
    for (std::int64_t until : drum.heldUntilUs) {
        text += ' ';
        text += std::to_string(until);
    }
    text += '\n';
    return text;
}

DrumModel read_viewer_state(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Text without a final newline gives npos, which is cut to the size before 1 is added. For
        // "a\nb" the passes take "a", then "b", and leave nothing.
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (lines.empty() || lines.front() != kViewerStateMagicLine)
        throw ViewerStateError("is not a simulated viewer's state file (its first line is not " +
                               quoted(kViewerStateMagicLine) + "); remove it or choose another file");

    DrumModel drum;
    bool seen[kKeys] = {};
    std::vector<std::int64_t> values;
    for (std::size_t number = 1; number < lines.size(); ++number) {
        const std::string_view line = lines[number];
        if (line.empty())
            continue;
        // A line with no space is all key and no numbers, so a bare "slides" is found in the table
        // but refused as a bad line.
        const std::size_t space = std::min(line.find(' '), line.size());
        const auto known = std::find(kKeyNames.begin(), kKeyNames.end(), line.substr(0, space));
        if (known == kKeyNames.end())
            throw ViewerStateError("has an unknown line " + quoted(line));
        const Key key = static_cast<Key>(known - kKeyNames.begin());
        // parse_numbers() appends, so the numbers of the previous line must go first.
        values.clear();
        if (!parse_numbers(line.substr(space), values) || !take(key, values, drum))
            throw ViewerStateError("has a bad line " + quoted(line));
        seen[key] = true;
    }
    for (int key = 0; key < kKeys; ++key)
        if (!seen[key])
            throw ViewerStateError("lacks its " + quoted(kKeyNames[static_cast<std::size_t>(key)]) + " line");
    // An angle runs from 0 to just below one turn: 14 slides allow at most 14 * kStepUs - 1.
    if (drum.angleUs >= drum.slides * DrumModel::kStepUs)
        throw ViewerStateError("has an angle_us beyond one turn of its drum");
    return drum;
}

}  // namespace velmora::device
