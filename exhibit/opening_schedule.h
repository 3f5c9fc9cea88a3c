#pragma once
// The console opened and closed by the museum's opening hours: the
// scheduler's calls done with the show's verbs, the operator's own Start and
// Stop taken as a hold until the next change, and the state that the
// window's read-out and the metrics show.
//
//   open          "Start show" (the drum goes home first), unless it runs
//   closing       no new visitor; a presentation under way may end
//   closed        "Stop show", the lamp out, the drum home
//
// While the operator records change moments the schedule neither starts nor
// stops the show: the operator is at work.

#include "console/console.h"
#include "core/event_loop.h"
#include "schedule/scheduler.h"
#include "show/show_observer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::exhibit {

// What the window and the metrics show of the opening hours.
struct ScheduleState {
    bool open = false;                             // open by the hours now
    std::optional<std::int64_t> nextChangeUnixMs;  // none: no change ahead
    std::string readout;                           // "Closes at 17:00", in the window's language
    bool operator==(const ScheduleState&) const = default;
};

struct OpeningHoursReading {
    std::optional<schedule::OpeningHours> hours;  // none: the schedule is off
    std::vector<std::string> messages;            // for the terminal, one per error
};

// The [schedule] section of velmora-exhibit.ini in `folder`. A missing file
// or section leaves the schedule off without a word.
OpeningHoursReading read_opening_hours(const std::filesystem::path& folder);

class OpeningSchedule final : private schedule::ScheduleTarget, private show::ShowObserver {
public:
    // nullopt: no schedule is on (any more).
    using Publish = std::function<void(const std::optional<ScheduleState>&)>;

    // Made on the engine's thread or before its loop runs; does nothing
    // until start().
    OpeningSchedule(EventLoop& loop, Clock& clock, console::Console& console, Publish publish,
                    schedule::Scheduler::WallClock wallClockMs = schedule::system_wall_clock_ms);
    ~OpeningSchedule() override;
    OpeningSchedule(const OpeningSchedule&) = delete;
    OpeningSchedule& operator=(const OpeningSchedule&) = delete;

    // On the engine's thread, after the console's start-up: the hours take
    // over (nothing: no schedule). Also for hours saved anew: they hold at
    // once, and an operator's hold ends.
    void start(std::optional<schedule::OpeningHours> hours);

    const schedule::Scheduler* scheduler() const { return scheduler_.get(); }

private:
    // schedule::ScheduleTarget
    void open() override;
    void beginClosing() override;
    bool presentationRunning() const override;
    void close() override;

    // show::ShowObserver
    void showStarted() override;
    void showStopped() override;
    void presentationEnded(show::PresentationOutcome outcome) override;

    void operatorActed();
    void publishIfChanged();
    bool operatorAtWork() const;

    EventLoop& loop_;
    Clock& clock_;
    console::Console& console_;
    Publish publish_;
    schedule::Scheduler::WallClock wallClockMs_;
    std::unique_ptr<schedule::Scheduler> scheduler_;
    EventLoop::HookId afterHandlerHook_ = 0;

    bool acting_ = false;  // the show's verbs called by the schedule itself
    std::optional<std::optional<ScheduleState>> published_;
    int languageShown_ = -1;
};

}  // namespace velmora::exhibit
