#pragma once
// What the show tells whoever watches it (the statistics): the show started
// and stopped, a presentation started, showed its slides and ended, a
// visitor's press that did nothing, and every fault. The show calls these on
// the engine's thread, in the middle of its handlers: an observer only takes
// note and returns at once, and never throws.

#include "show/presentation_modes.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora::show {

enum class PresentationOutcome {
    Completed,  // the drum went home at the end
    Abandoned,  // "Stop show", or "Start show" in the middle of a presentation
    Fault,      // an audio fault halted it
};

// Where a fault came from, and the codes of the port's and the drum's faults
// (an audio fault carries the audio library's own code).
enum class FaultSource { Audio, Port, Drum };
enum PortFaultCode : int {
    kPortNotBound = 1,    // the port library or device could not be bound
    kPortBusy = 2,        // another program held the port past the limit
    kPortReadFailed = 3,  // a register read failed
};
enum DrumFaultCode : int {
    kZeroNotReached = 1,  // the drum did not reach its zero position in time
};
inline constexpr int kLastPortFaultCode = kPortReadFailed;
inline constexpr int kLastDrumFaultCode = kZeroNotReached;

class ShowObserver {
public:
    virtual ~ShowObserver() = default;

    // "Start show" (also when it restarts a running show) and "Stop show".
    virtual void showStarted() {}
    virtual void showStopped() {}
    // An audio fault halted the show: visitors are not served until the
    // show is started again.
    virtual void showHalted() {}

    // `language`: the language of the track that plays (1..4); none in mode D.
    virtual void presentationStarted(Mode /*mode*/, std::optional<int> /*language*/, int /*slidesInDrum*/) {}
    // A visitor chose another language in the middle of a presentation.
    virtual void languageChanged(int /*language*/) {}
    // The drum brought the next slide of the presentation.
    virtual void slideShown() {}
    virtual void presentationEnded(PresentationOutcome /*outcome*/) {}

    // A language button with no language behind it (not offered by the
    // configuration, or any language button in mode D); one per press, not
    // per poll that sees the button held.
    virtual void pressIgnored() {}

    // A fault: where it came from, its code and the message the operator
    // saw (without the code that the message box adds). A port fault is told
    // once while it lasts, not at every poll that meets it.
    virtual void fault(FaultSource /*source*/, int /*code*/, const std::string& /*text*/) {}

    // Whether the viewer's port answers: false once it could not be bound or
    // a sequence met a fault, true again once one ran whole.
    virtual void portStatus(bool /*answers*/) {}
};

// Everyone who watches the show (the statistics, the remote control, the
// opening hours), told in the order they were added.
class ShowObservers final : public ShowObserver {
public:
    void add(ShowObserver& observer);
    void remove(ShowObserver& observer);

    void showStarted() override;
    void showStopped() override;
    void showHalted() override;
    void presentationStarted(Mode mode, std::optional<int> language, int slidesInDrum) override;
    void languageChanged(int language) override;
    void slideShown() override;
    void presentationEnded(PresentationOutcome outcome) override;
    void pressIgnored() override;
    void fault(FaultSource source, int code, const std::string& text) override;
    void portStatus(bool answers) override;

private:
    std::vector<ShowObserver*> observers_;
};

}  // namespace velmora::show
