#pragma once
// The simulated viewer's state file as text, and nothing else: what a drum
// looks like written down and how such text reads back. Where the file lies,
// how it is locked and replaced is simulated_viewer.cpp's and
// viewer_files.h's business; this part knows no files, so that it can be
// tested and fuzzed on its own.
//
// The text, every line ending in '\n':
//   velmora-simulated-viewer 1
//   slides 14
//   angle_us 1200000
//   updated_us 5000000
//   data 2
//   held_until_us 0 5300000 0 0 0
// A reader takes the lines after the first in any order and skips empty
// ones; a line given twice counts as its last.

#include "device/drum_model.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::device {

// The first line of every state file. A file that does not start with it is
// somebody else's, and is never written over.
constexpr std::string_view kViewerStateMagicLine = "velmora-simulated-viewer 1";
// No state file is longer; a longer one is not read at all.
constexpr std::size_t kMaxViewerStateBytes = 4096;
// Times in the file are microseconds of the machine's monotonic clock: never
// negative, and far below the range where adding to them could overflow
// (2^62 us is some 146000 years).
constexpr std::int64_t kMaxViewerTimeUs = std::int64_t{1} << 62;

// Text that holds no viewer. The reason reads after the file's name: "has a
// bad line \"slides ten\"".
class ViewerStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole text of a state file holding `drum`.
std::string viewer_state_text(const DrumModel& drum);

// The drum that `text` holds. Throws ViewerStateError when it holds none:
// another first line, an unknown or bad line, a missing line, a number out of
// its range. Every drum it returns is one that viewer_state_text() writes
// and reads back the same. (No string streams: the zero-position wait reads
// the file thousands of times per turn of the drum.)
DrumModel read_viewer_state(std::string_view text);

}  // namespace velmora::device
