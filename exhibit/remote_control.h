#pragma once
// The console as a PJLink device: the remote control's set commands done on
// the engine's thread with the show's verbs, and the status that its
// queries are answered from, published after every handler of the engine.
//
//   POWR 1  "Start show" (the drum goes home first); nothing when the show
//           runs already, also when an audio fault has halted it
//   POWR 0  closes as the opening hours do: no new visitor, a presentation
//           under way may end (up to the close grace), then "Stop show",
//           the lamp out and the drum home; nothing when no show runs
//   POWR ?  0 without a show (also while change moments are recorded), 1
//           while it runs (waiting, presenting or halted by an audio fault,
//           which ERST reports), 3 and 2 while a start or a stop that the
//           remote control asked for runs
//   LAMP ?  the current lamp's hours as the statistics hold them; lit as
//           the port was last written
//   ERST ?  lamp: 1 past the warning threshold, 2 past the rated life;
//           other: 2 while the port fails, the latest return to zero missed
//           its zero, or an audio fault halts the show
//   AVMT    the sound track cannot be silenced without stopping it (the
//           show's timing follows it): muting is refused with ERR2,
//           "no mute" is OK

#include "console/console.h"
#include "console/engine_host.h"
#include "core/event_loop.h"
#include "device/lamp_motor_counters.h"
#include "remote/pjlink_protocol.h"
#include "schedule/closing_wait.h"
#include "show/show_observer.h"
#include "stats/recorder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::exhibit {

// What INF1, INF2, INFO and NAME answer.
struct DeviceIdentity {
    std::string name;
    std::string manufacturer = "Velmora";
    std::string product = "Velmora_viewer";
    std::string otherInfo;  // the version
};

class RemoteControl final : public remote::DeviceControl, private show::ShowObserver {
public:
    using Publish = std::function<void(const remote::DeviceStatus&)>;

    // Made on the engine's thread, or before its loop runs. Without a
    // recorder the lamp's hours are those of this run (the
    // counters), and no lamp threshold is known.
    RemoteControl(EventLoop& loop, console::Console& console, const stats::Recorder* recorder,
                  std::shared_ptr<device::LampMotorCounters> counters, DeviceIdentity identity, Publish publish);
    ~RemoteControl() override;
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    // remote::DeviceControl, on the engine's thread.
    remote::SetResult setPower(bool on) override;
    remote::SetResult setMute(remote::MuteTarget target, bool muted) override;
    remote::SetResult selectInput(int input) override;

    // The status as the queries see it now.
    remote::DeviceStatus status() const;

    // How long POWR 0 lets a presentation under way go on (the opening
    // hours' close grace when they are on).
    void setCloseGrace(std::chrono::minutes grace) { closeGrace_ = grace; }

private:
    // show::ShowObserver: notes the faults; an operator's Start or Stop
    // calls off a POWR 0 that waits for a presentation.
    void showStarted() override;
    void showStopped() override;
    void fault(show::FaultSource source, int code, const std::string& text) override;
    void portStatus(bool answers) override;

    // Publishes `during` and runs a long sequence (a start, a stop with the
    // drum home) as the loop's next event, unless a later command calls it
    // off first.
    void queueSequence(remote::PowerState during, std::function<void()> sequence);
    void cancelSequence();
    void powerOff();
    void callOffClosing();
    void publishNow();

    EventLoop& loop_;
    console::Console& console_;
    const stats::Recorder* recorder_;
    std::shared_ptr<device::LampMotorCounters> counters_;
    DeviceIdentity identity_;
    Publish publish_;
    std::function<void()> previousReturnedToZero_;
    EventLoop::HookId afterHandlerHook_ = 0;

    schedule::ClosingWait closing_;
    std::chrono::minutes closeGrace_;
    std::optional<remote::PowerState> transition_;  // while a start or stop of ours runs or waits
    std::uint64_t sequenceId_ = 0;                  // the queued sequence that may run
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool portFailing_ = false;
    bool drumMissedZero_ = false;
};

}  // namespace velmora::exhibit
