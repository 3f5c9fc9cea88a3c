#include "exhibit/remote_control.h"

#include "schedule/opening_hours.h"

#include <algorithm>
#include <cmath>

namespace velmora::exhibit {

namespace {

using remote::PowerState;
using remote::SetResult;

// Whole hours, as the lamp's counter is read.
long whole_hours(double seconds)
{
    // Part hours are dropped: 7199 seconds give 1. A negative count gives 0.
    return static_cast<long>(std::floor(std::max(seconds, 0.0) / 3600.0));
}

}  // namespace

RemoteControl::RemoteControl(EventLoop& loop, console::Console& console, const stats::Recorder* recorder,
                             std::shared_ptr<device::LampMotorCounters> counters, DeviceIdentity identity,
                             Publish publish)
    : loop_(loop),
      console_(console),
      recorder_(recorder),
      counters_(std::move(counters)),
      identity_(std::move(identity)),
      publish_(std::move(publish)),
      previousReturnedToZero_(console.viewer.onReturnedToZero),
      closing_(loop, console.clock),
      closeGrace_(schedule::kDefaultCloseGraceMinutes)
{
    console_.show.addObserver(*this);
    // Every return to zero clears a missed zero; one that misses it reports
    // the drum's fault right after this call.
    console_.viewer.onReturnedToZero = [this] {
        drumMissedZero_ = false;
        if (previousReturnedToZero_)
            previousReturnedToZero_();
    };
    afterHandlerHook_ = loop_.addAfterEachHandler([this] { publishNow(); });
}

RemoteControl::~RemoteControl()
{
    loop_.removeAfterEachHandler(afterHandlerHook_);
    console_.viewer.onReturnedToZero = previousReturnedToZero_;
    console_.show.removeObserver(*this);
}

SetResult RemoteControl::setPower(bool on)
{
    show::ShowController& show = console_.show;
    if (show.state() == show::ShowState::Recording)
        return SetResult::cannotActNow;  // the operator records change moments
    // A later command wins over a start or a stop still on its way.
    if (transition_ && (transition_ == PowerState::warmingUp) != on)
        cancelSequence();
    if (on && closing_.waiting())
        callOffClosing();  // the show runs on as it was
    if (transition_ || on == show.running())
        return SetResult::ok;  // on its way already, or done
    // Answered at once, as the protocol wants within 2 s; the start or the
    // stop (a return to zero of up to 20 s) runs right after. A port that
    // does not answer is the device's failure; a start or a stop that meets
    // one later shows in ERST.
    const SetResult answer = portFailing_ ? SetResult::failed : SetResult::ok;
    if (on) {
        queueSequence(PowerState::warmingUp, [&show] { show.start(); });
        return answer;
    }
    show.setTakingVisitors(false);
    closing_.begin(
        closeGrace_, [&show] { return show.state() == show::ShowState::Presenting; },
        [this] { queueSequence(PowerState::cooling, [this] { powerOff(); }); });
    if (closing_.waiting()) {
        // Cooling until the presentation has ended.
        transition_ = PowerState::cooling;
        publishNow();
    }
    return answer;
}

void RemoteControl::powerOff()
{
    console_.show.stop();
    console_.viewer.go_home();
}

void RemoteControl::callOffClosing()
{
    closing_.cancel();
    transition_.reset();
    console_.show.setTakingVisitors(true);
}

SetResult RemoteControl::setMute(remote::MuteTarget /*target*/, bool muted)
{
    // The player has no volume: silencing the track would stop it, and the
    // show's slides follow the track's end. Nothing is ever muted.
    return muted ? SetResult::badParameter : SetResult::ok;
}

SetResult RemoteControl::selectInput(int /*input*/)
{
    return SetResult::ok;  // the protocol lets only the one input through
}

void RemoteControl::queueSequence(PowerState during, std::function<void()> sequence)
{
    transition_ = during;
    publishNow();
    const std::uint64_t id = ++sequenceId_;
    loop_.post([this, alive = std::weak_ptr<int>(alive_), id, sequence = std::move(sequence)] {
        if (alive.expired() || id != sequenceId_)
            return;  // ended with the console, or called off by a later command
        sequence();
        transition_.reset();
        publishNow();
    });
}

void RemoteControl::cancelSequence()
{
    ++sequenceId_;
    if (closing_.waiting())
        callOffClosing();
    transition_.reset();
}

remote::DeviceStatus RemoteControl::status() const
{
    remote::DeviceStatus status;
    const show::ShowState state = console_.show.state();
    if (transition_)
        status.power = *transition_;
    else if (state == show::ShowState::Waiting || state == show::ShowState::Presenting ||
             state == show::ShowState::Halted)
        status.power = PowerState::on;
    else
        status.power = PowerState::standby;

    status.lampLit = counters_ && counters_->lampOn();
    // Empty both without a recorder and when the recorder has no figures; either way the lamp
    // hours fall back to the counters.
    const std::optional<stats::RecordedFigures> recorded =
        recorder_ ? recorder_->metrics().recorded : std::optional<stats::RecordedFigures>();
    if (recorded) {
        status.lampHours = whole_hours(recorded->lampSecondsCurrent);
        // The rated life is tested first because a lamp past it is normally past the warning too,
        // and the graver code must win. A lamp exactly at a threshold does not count as past it.
        if (recorded->lampSecondsCurrent > recorded->ratedLampSeconds)
            status.lampError = 2;
        else if (recorded->lampSecondsCurrent > recorded->lampWarningSeconds)
            status.lampError = 1;
    } else if (counters_) {
        // No statistics: what this run has burnt is all the console knows.
        status.lampHours = whole_hours(static_cast<double>(counters_->lampMs(console_.clock.now())) / 1000.0);
    }
    // The first two are remembered from events, while a halt is read from the show and so clears
    // as soon as the show leaves that state.
    const bool otherFault = portFailing_ || drumMissedZero_ || state == show::ShowState::Halted;
    status.otherError = otherFault ? 2 : 0;

    status.name = identity_.name;
    status.manufacturer = identity_.manufacturer;
    status.product = identity_.product;
    status.otherInfo = identity_.otherInfo;
    return status;
}

void RemoteControl::publishNow()
{
    if (publish_)
        publish_(status());
}

void RemoteControl::showStarted()
{
    if (closing_.waiting())
        callOffClosing();
}

void RemoteControl::showStopped()
{
    if (closing_.waiting())
        callOffClosing();
}

void RemoteControl::fault(show::FaultSource source, int code, const std::string& /*text*/)
{
    if (source == show::FaultSource::Drum && code == show::kZeroNotReached)
        drumMissedZero_ = true;
}

void RemoteControl::portStatus(bool answers)
{
    portFailing_ = !answers;
}

}  // namespace velmora::exhibit
