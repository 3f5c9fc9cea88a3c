#include "device/drum_model.h"

#include "device/port_library.h"

#include <stdexcept>
#include <string>

namespace velmora::device {

namespace {
// Status bits 0..2 are not wired on a real port and read high; nothing may
// depend on them, so the model shows them that way too.
constexpr std::uint8_t kUnwiredStatusBits = 0x07;
}  // namespace

DrumModel DrumModel::standingAt(int slides, int slide, std::int64_t nowUs)
{
    if (slides < 1 || slides > kMaxSlides)
        throw std::invalid_argument("a drum has 1 to 99 positions, not " + std::to_string(slides));
    if (slide < 0 || slide >= slides)
        throw std::invalid_argument("a drum of " + std::to_string(slides) + " positions has no slide " +
                                    std::to_string(slide) + " (0 to " + std::to_string(slides - 1) + ")");
    DrumModel drum;
    drum.slides = slides;
    drum.angleUs = slide * kStepUs;
    drum.updatedUs = nowUs;
    return drum;
}

void DrumModel::advanceTo(std::int64_t nowUs)
{
    if (nowUs > updatedUs && (data & kMotorBit) != 0) {
        const std::int64_t turn = slides * kStepUs;
        const std::int64_t elapsed = nowUs - updatedUs;
        // Mostly an access's time: no division for that (a port polled in
        // virtual time comes here tens of thousands of times a presentation).
        angleUs = elapsed < turn ? angleUs + elapsed : angleUs + elapsed % turn;
        if (angleUs >= turn)
            angleUs -= turn;
    }
    updatedUs = nowUs;
}

bool DrumModel::held(HandButton button, std::int64_t nowUs) const
{
    return nowUs < heldUntilUs[static_cast<int>(button)];
}

std::uint8_t DrumModel::status(std::int64_t nowUs) const
{
    std::uint8_t value = kUnwiredStatusBits;
    if (slide() != 0)
        value |= kZeroSensorBits;
    if (held(HandButton::Next, nowUs))
        value |= kNextSlideButtonBit;
    // Data bits 5,4 select which language button drives the common line.
    const int selected = (data >> 4) & 0x03;
    // Data 0x20 selects 2, which lands on Language3.
    if (held(static_cast<HandButton>(static_cast<int>(HandButton::Language1) + selected), nowUs))
        value |= kLanguageButtonBit;
    return value;
}

ViewerState DrumModel::view(std::int64_t nowUs) const
{
    ViewerState view;
    view.slides = slides;
    view.slide = slide();
    view.atZero = view.slide == 0;
    view.lamp = (data & kLampBit) != 0;
    view.motor = (data & kMotorBit) != 0;
    view.data = data;
    for (int button = 0; button < kButtons; ++button)
        view.held[button] = held(static_cast<HandButton>(button), nowUs);
    return view;
}

void DrumModel::press(HandButton button, int ms, std::int64_t nowUs)
{
    // The 64-bit factor matters: an hour, 3,600,000 ms, would overflow a 32-bit product. A new
    // press replaces the old end time, even with an earlier one.
    heldUntilUs[static_cast<int>(button)] = ms > 0 ? nowUs + ms * 1000LL : 0;
}

}  // namespace velmora::device
