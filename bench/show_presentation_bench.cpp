// What one presentation costs in real time when the show runs in virtual
// time: a visitor's press starts a 21-slide mode-A presentation (a track and
// a view time per slide) and the loop runs until the drum is home again. The
// engine's tests and the soak run thousands of these.

#include "audio/fake_audio_library.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "device/memory_viewer.h"
#include "form/console.h"
#include "form/console_view.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

constexpr int kSlides = 21;

class ModeAShow {
public:
    ModeAShow()
        : viewer_(std::make_shared<device::MemoryViewer>(clock_)),
          console_(clock_, loop_, [this](Clock&) { return device::bind_memory_viewer(viewer_); }, audio_, view_)
    {
        viewer_->reset(kSlides, 0);
        post([](form::Console& c) { c.FormCreate(); });
        post([this](form::Console& c) {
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

private:
    void post(std::function<void(form::Console&)> action)
    {
        loop_.post([this, action = std::move(action)] { action(console_); });
        loop_.runPending();
    }

    VirtualClock clock_{Micros(1'000'000'000)};
    EventLoop loop_{clock_};
    std::shared_ptr<device::MemoryViewer> viewer_;
    audio::FakeAudioLibrary audio_{clock_};
    form::NullConsoleView view_;
    form::Console console_;
};

void BM_ModeAPresentationOf21Slides(benchmark::State& state)
{
    ModeAShow show;
    for (auto _ : state)
        show.present();
}
BENCHMARK(BM_ModeAPresentationOf21Slides)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
