#pragma once
// The console's statistics: it watches the show and the lamp and motor
// counters on the engine's thread and hands what happens, as records, to its
// writer thread, which keeps the statistics database and the metrics file.
//
// - A presentation row is opened when a presentation starts and closed when
//   it ends (completed, abandoned or fault); when the console ends normally
//   a presentation under way is closed as abandoned. A row left open by a
//   console that crashed, was killed or lost its power is closed as
//   'interrupted' by the next one.
// - The lamp and motor counters are added to the database as deltas, after
//   every handler in which the lamp went on or off and at least every
//   `flushEvery`. A "lamp replaced" written meanwhile by viewer_stats sets
//   the current lamp to 0; at most the time of one flush period burnt by the
//   old lamp then lands on the new one.
// - The first time in a run that the current lamp has burnt past the
//   warning threshold, the terminal says so.
// - With a metrics file, Prometheus's text format is written every
//   `metricsEvery` and after each handler that changed the show's state, by
//   the writer thread once it has written the records before it, so that a
//   counter read back from the database is never written lower than stored.
//   A normal end writes it once more, with the show stopped.
// - The opening hours' state (open or closed, the next change), as the
//   console's scheduler tells it, is written with the metrics at once.
// - The console's run (its start, and its end when it ends normally) and the
//   spans in which the show ran are recorded for the availability report.
//
// Nothing here can stop or slow the show: the engine's thread only queues.

#include "console/engine_host.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "device/lamp_motor_counters.h"
#include "show/show_controller.h"
#include "show/show_observer.h"
#include "stats/metrics.h"
#include "stats/record_writer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::stats {

// What the opening hours say now.
struct ScheduleStatus {
    bool open = false;
    // Unix milliseconds of the next opening or closing; none when there is none.
    std::optional<std::int64_t> nextChangeUnixMs;
    bool operator==(const ScheduleStatus&) const = default;
};

struct RecorderSettings {
    std::filesystem::path database;
    std::optional<std::filesystem::path> metricsFile;
    std::string version;
    // Wall-clock time for the records: Unix milliseconds.
    std::function<std::int64_t()> unixTimeMs;
    // A line for the terminal; by default standard error.
    RecordStore::Say say;
    Millis flushEvery{60'000};
    Millis metricsEvery{15'000};
    Millis retryEvery{60'000};
    int busyTimeoutMs = 2000;
};

class Recorder final : public show::ShowObserver, public console::EngineExtension {
public:
    // Made on the engine's thread, or before its loop runs.
    Recorder(Clock& clock, EventLoop& loop, show::ShowController& show,
             std::shared_ptr<device::LampMotorCounters> counters, RecorderSettings settings);
    ~Recorder() override;  // leaves an open presentation open, as a power loss would
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The console ends normally: a presentation under way is abandoned, the
    // counters are flushed.
    void engineStopped() override;

    // Flushes the counters and waits until the writer has handled
    // everything (tests, benchmarks).
    void waitUntilWritten();
    bool databaseUsable() const { return writer_.databaseUsable(); }
    std::size_t recordsHeld() const { return writer_.recordsHeld(); }
    // Corrupt databases moved aside and started anew, records dropped at the
    // writer's cap: since this recorder started.
    std::int64_t databasesReplaced() const { return writer_.corruptReplaced(); }
    std::int64_t recordsDropped() const { return writer_.recordsDropped(); }
    // The metrics as they would be written now (what the writer has written
    // so far).
    MetricsSnapshot metrics() const;
    // Presentations ended since this recorder started, counted on the
    // engine's thread (cheap to ask after every step of a test).
    std::int64_t presentationsEnded() const { return presentationsEnded_; }

    // The opening hours changed (open, closed, or a new next change), on the
    // engine's thread; nullopt: no schedule is on. The metrics file is
    // rewritten at once with it.
    void scheduleChanged(std::optional<ScheduleStatus> status);

    // show::ShowObserver
    void showStarted() override;
    void showStopped() override;
    void showHalted() override;
    void presentationStarted(show::Mode mode, std::optional<int> language, int slidesInDrum) override;
    void languageChanged(int language) override;
    void slideShown() override;
    void presentationEnded(show::PresentationOutcome outcome) override;
    void pressIgnored() override;
    void fault(show::FaultSource source, int code, const std::string& text) override;
    void portStatus(bool answers) override;

private:
    struct OpenPresentation {
        PresentationId id = 0;
        Micros startedAt{0};
        std::optional<int> language;
        int slidesShown = 0;
    };

    // What the engine's thread knows for the metrics; the rest comes from
    // the writer.
    struct EngineFigures {
        std::string version;
        std::int64_t startedMs = 0;
        ShowState state = ShowState::Stopped;
        std::optional<bool> portOk;
        bool lampOn = false;
        std::optional<ScheduleStatus> schedule;
    };

    void afterHandler();
    void flushCounters();
    void warnAboutTheLampOnce();
    void writeMetrics();
    void setState(ShowState state);
    EngineFigures engineFigures() const;
    // Thread-safe: the writer's thread makes the file with it.
    static MetricsSnapshot snapshot(const EngineFigures& engine, const WriterStatus& writer);

    Clock& clock_;
    EventLoop& loop_;
    show::ShowController& show_;
    std::shared_ptr<device::LampMotorCounters> counters_;
    RecorderSettings settings_;
    RecordWriter writer_;

    std::optional<OpenPresentation> open_;
    PresentationId nextId_ = 1;
    std::int64_t lampMsFlushed_ = 0;
    std::int64_t motorStepsFlushed_ = 0;
    std::int64_t lampSwitchesFlushed_ = 0;
    bool lampWarned_ = false;
    bool stateChanged_ = false;
    bool showRunning_ = false;
    ShowState state_ = ShowState::Stopped;
    std::optional<bool> portOk_;
    std::optional<ScheduleStatus> schedule_;
    std::int64_t startedMs_ = 0;
    std::int64_t presentationsEnded_ = 0;

    Timer flushTimer_;
    Timer metricsTimer_;
    EventLoop::HookId afterHandlerHook_ = 0;
};

}  // namespace velmora::stats
