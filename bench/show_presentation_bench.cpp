// What one presentation costs in real time when the show runs in virtual
// time: a visitor's press starts a 21-slide mode-A presentation (a track and
// a view time per slide) and the loop runs until the drum is home again. The
// engine's tests and the soak run thousands of these. Between presentations
// the show waits: BM_OneSecondWaitingForAVisitor times a second of that.
//
// The same with the console's statistics recorder attached (its database in
// a temporary folder) shows what recording costs: CPU of the engine's thread
// (cpu_time) and of the whole process, the recorder's writer thread included
// (the "Process" variants). BM_OnePresentationReportedOnTheEngineThread
// times the engine's part of one presentation's records (queueing them);
// BM_OnePresentationWritten the writer's part alone: one presentation's
// records written in one synced transaction.

#include "audio/fake_audio_library.h"
#include "console/console.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "device/lamp_motor_counters.h"
#include "device/memory_viewer.h"
#include "form/console_view.h"
#include "stats/record_store.h"
#include "stats/recorder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

constexpr int kSlides = 21;

// A folder for a database, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
        : path_(std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(std::random_device()())))
    {
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ModeAShow {
public:
    explicit ModeAShow(bool recorded = false)
        : viewer_(std::make_shared<device::MemoryViewer>(clock_)),
          console_(
              clock_, loop_,
              [this](Clock&) {
                  return device::count_lamp_and_motor(device::bind_memory_viewer(viewer_), counters_, clock_);
              },
              audio_, view_)
    {
        if (recorded) {
            stats::RecorderSettings settings;
            settings.database = folder_.path() / "statistics.db";
            recorder_.emplace(clock_, loop_, console_.show, counters_, std::move(settings));
        }
        viewer_->reset(kSlides, 0);
        post([](console::Console& c) { c.FormCreate(); });
        post([this](console::Console& c) {
            c.vars.slideCount = kSlides;
            c.form.at("ComboBox2").itemIndex = kSlides;
            c.form.at("ComboBox6").itemIndex = 1;
            c.form.at("ComboBox9").itemIndex = 5;  // view time, seconds
            c.form.at("ComboBox4").itemIndex = 1;  // mode A
            c.show.ComboBox4Change();
            for (int row = 1; row <= kSlides; ++row) {
                const std::string path = "/tracks/slide" + std::to_string(row) + ".wav";
                audio_.addFile(path, 20.0);
                c.vars.trackTable.cell(row, 1) = path;
            }
            c.click("Button2");  // "Start show"
        });
    }

    // One whole presentation; throws when it does not come back to rest.
    void present()
    {
        viewer_->press(device::HandButton::Next, 150);
        loop_.runFor(Micros(1'000'000));
        const Micros giveUpAt = clock_.now() + Micros(3'600'000'000LL);
        while (console_.vars.presentationActive || viewer_->state().slide != 0) {
            if (clock_.now() > giveUpAt)
                throw std::runtime_error("the presentation never ended");
            loop_.runFor(Micros(1'000'000));
        }
        audio_.calls.clear();
    }

    // The show waiting for a visitor for `span` of virtual time: the hand
    // buttons polled every 100 ms, nothing in the window changing.
    void waitForVisitor(Micros span) { loop_.runFor(span); }

    // What the show reports of one 21-slide presentation, straight to the
    // recorder: its cost on the engine's thread.
    void reportOnePresentation()
    {
        recorder_->presentationStarted(show::Mode::A, 1, kSlides);
        for (int slide = 1; slide <= kSlides; ++slide)
            recorder_->slideShown();
        recorder_->presentationEnded(show::PresentationOutcome::Completed);
    }

    // Waits for the recorder's writer thread, if any.
    void waitUntilWritten()
    {
        if (recorder_)
            recorder_->waitUntilWritten();
    }

private:
    void post(std::function<void(console::Console&)> action)
    {
        loop_.post([this, action = std::move(action)] { action(console_); });
        loop_.runPending();
    }

    VirtualClock clock_{Micros(1'000'000'000)};
    EventLoop loop_{clock_};
    std::shared_ptr<device::MemoryViewer> viewer_;
    audio::FakeAudioLibrary audio_{clock_};
    form::NullConsoleView view_;
    std::shared_ptr<device::LampMotorCounters> counters_ = std::make_shared<device::LampMotorCounters>();
    console::Console console_;
    TemporaryFolder folder_;
    std::optional<stats::Recorder> recorder_;
};

void BM_ModeAPresentationOf21Slides(benchmark::State& state)
{
    ModeAShow show;
    for (auto _ : state)
        show.present();
}
BENCHMARK(BM_ModeAPresentationOf21Slides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModeAPresentationOf21Slides)
    ->Name("BM_ModeAPresentationOf21Slides/Process")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The engine's cost of a second of waiting (ten polls, each a handler that
// changes nothing in the form).
void BM_OneSecondWaitingForAVisitor(benchmark::State& state)
{
    ModeAShow show;
    for (auto _ : state)
        show.waitForVisitor(Micros(1'000'000));
}
BENCHMARK(BM_OneSecondWaitingForAVisitor)->Unit(benchmark::kMicrosecond);

void BM_ModeAPresentationOf21SlidesRecorded(benchmark::State& state)
{
    ModeAShow show(true);
    for (auto _ : state) {
        show.present();
        show.waitUntilWritten();
    }
}
BENCHMARK(BM_ModeAPresentationOf21SlidesRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModeAPresentationOf21SlidesRecorded)
    ->Name("BM_ModeAPresentationOf21SlidesRecorded/Process")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_OnePresentationReportedOnTheEngineThread(benchmark::State& state)
{
    ModeAShow show(true);
    for (auto _ : state) {
        show.reportOnePresentation();
        state.PauseTiming();
        show.waitUntilWritten();  // a queue that never grows, as at a real show's pace
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OnePresentationReportedOnTheEngineThread)->Unit(benchmark::kMicrosecond);

void BM_OnePresentationWritten(benchmark::State& state)
{
    TemporaryFolder folder;
    VirtualClock clock;
    stats::RecordStore store(folder.path() / "statistics.db", clock, [](const std::string&) {});
    stats::PresentationId id = 0;
    for (auto _ : state) {
        ++id;
        store.hold(stats::PresentationOpened{id, 1'781'517'600'000, "2026-06-15", 10, 'A', 1, 21});
        store.hold(stats::PresentationClosed{id, 1'781'517'900'000, "completed", 2, 21});
        store.hold(stats::CounterDeltas{300'000, 22});
        store.write();
    }
    if (!store.usable())
        state.SkipWithError("the database could not be written");
}
BENCHMARK(BM_OnePresentationWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
