#pragma once
// The viewer's physics, as a value: the drum turns one position per motor
// pulse while the motor bit is set, the zero sensor sees position 0, and a
// visitor's button reads as held until the time it was let go. Everything is
// worked out from the stored state and the clock's time; nothing runs in the
// background. A DrumStore (drum_store.h) keeps it between accesses: in a
// file that several programs share, or in memory for the engine's tests.

#include <cstdint>

namespace velmora::device {

enum class HandButton { Next = 0, Language1, Language2, Language3, Language4 };

// What a person sees of the viewer at one moment.
struct ViewerState {
    int slides = 10;     // drum positions: 10, 14, 17 or 21 (any 1..99 is accepted)
    int slide = 0;       // position standing in the gate, 0 = zero position
    bool atZero = true;  // what the zero sensor reports
    bool lamp = false;
    bool motor = false;
    std::uint8_t data = 0;  // data register as last written
    bool held[5] = {};      // HandButton index -> held now
};

struct DrumModel {
    static constexpr int kMotorStepMs = 600;  // one drum position per motor pulse
    static constexpr std::int64_t kStepUs = kMotorStepMs * 1000LL;
    static constexpr int kButtons = 5;
    static constexpr int kMaxSlides = 99;

    int slides = 10;
    std::int64_t angleUs = 0;                 // motor running time, modulo one full turn
    std::int64_t updatedUs = 0;               // clock time up to which angleUs is worked out
    std::uint8_t data = 0;                    // data register as last written
    std::int64_t heldUntilUs[kButtons] = {};  // each button is held while now < this

    // A drum of `slides` positions standing at `slide`, everything off and
    // nothing held. Throws std::invalid_argument for a drum that cannot be.
    static DrumModel standingAt(int slides, int slide, std::int64_t nowUs);

    int slide() const { return static_cast<int>(angleUs / kStepUs); }

    // Turns the drum for the time the motor ran since the last access. A
    // stored time ahead of now (the machine's clock started afresh since it
    // was written) counts as now: the drum moves from now on, not only once
    // the clock has caught up.
    void advanceTo(std::int64_t nowUs);

    bool held(HandButton button, std::int64_t nowUs) const;
    // The status register as the port reads it.
    std::uint8_t status(std::int64_t nowUs) const;
    ViewerState view(std::int64_t nowUs) const;
    // The visitor holds `button` for `ms` milliseconds from now (0 lets go).
    void press(HandButton button, int ms, std::int64_t nowUs);

    bool operator==(const DrumModel&) const = default;
};

}  // namespace velmora::device
