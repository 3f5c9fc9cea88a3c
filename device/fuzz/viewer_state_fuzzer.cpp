// Fuzzes the reading of the simulated viewer's state file: any bytes in the
// file's place must read as a drum or be refused with a reason, never crash,
// hang or leak. A drum that was read must be one that can be: written again
// it reads back the same, and its physics stay within the drum at any time
// the file may meet (scripts/fuzz-viewer-state.sh runs it).

#include "device/drum_model.h"
#include "device/port_library.h"
#include "device/viewer_state_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace velmora::device;

void check(bool promise, const char* what, std::string_view input)
{
    if (!promise) {
        std::fprintf(stderr, "viewer state fuzzer: %s\ninput: \"%.*s\"\n", what, static_cast<int>(input.size()),
                     input.data());
        std::abort();
    }
}

bool is_time(std::int64_t value)
{
    return value >= 0 && value <= kMaxViewerTimeUs;
}

// The drum at `nowUs` with the motor on, as a program would find it.
void run_the_physics(DrumModel drum, std::int64_t nowUs, std::string_view input)
{
    drum.data |= kMotorBit;
    drum.advanceTo(nowUs);
    check(drum.angleUs >= 0 && drum.angleUs < drum.slides * DrumModel::kStepUs, "the drum turned past a turn", input);
    check(drum.slide() >= 0 && drum.slide() < drum.slides, "a slide that the drum has not", input);
    const ViewerState view = drum.view(nowUs);
    check(view.atZero == ((drum.status(nowUs) & kZeroSensorBits) == 0), "the sensor and the view differ", input);
    drum.press(HandButton::Language4, 3'600'000, nowUs);
    check(drum.held(HandButton::Language4, nowUs), "a button pressed now is not held", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    DrumModel drum;
    try {
        drum = read_viewer_state(input);
    } catch (const ViewerStateError& error) {
        check(error.what()[0] != '\0', "refused without a reason", input);
        return 0;
    }

    check(drum.slides >= 1 && drum.slides <= DrumModel::kMaxSlides, "a drum of no allowed size", input);
    check(drum.angleUs >= 0 && drum.angleUs < drum.slides * DrumModel::kStepUs, "an angle beyond the drum", input);
    check(is_time(drum.updatedUs), "a time out of range", input);
    for (std::int64_t until : drum.heldUntilUs)
        check(is_time(until), "a button time out of range", input);

    const std::string text = viewer_state_text(drum);
    check(text.size() <= kMaxViewerStateBytes, "written longer than a reader reads", input);
    DrumModel again;
    try {
        again = read_viewer_state(text);
    } catch (const ViewerStateError& error) {
        check(false, error.what(), input);
    }
    check(again == drum, "written and read again, the drum differs", input);
    check(viewer_state_text(again) == text, "written twice, the text differs", input);

    for (std::int64_t now : {std::int64_t{0}, drum.updatedUs, drum.updatedUs + 1,
                             drum.updatedUs + 3 * drum.slides * DrumModel::kStepUs + 7, kMaxViewerTimeUs})
        run_the_physics(drum, now, input);
    return 0;
}
