// How long a visitor waits: the console's engine runs a mode-D show on the
// simulated viewer in real time (its own thread, the real clock, the viewer
// in a file as the programs use it), a visitor presses the next-slide button
// at a random moment, and the time until the drum's motor switches on is
// measured. The hand buttons are polled every 100 ms, so the wait is the
// rest of the poll interval plus the work of one poll.
//   show_reaction [PRESSES]   (default 30)

#include "audio/fake_audio_library.h"
#include "console/engine_host.h"
#include "core/clock.h"
#include "device/backends.h"
#include "device/simulated_viewer.h"
#include "form/console_view.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace velmora;
using Seconds = std::chrono::duration<double>;

constexpr int kSlides = 10;

double now_ms(const Clock& clock)
{
    return static_cast<double>(clock.now().count()) / 1000.0;
}

// Waits until `done` holds, looking every millisecond; false after `limitMs`.
template <typename Done>
bool wait_for(const Clock& clock, double limitMs, Done done)
{
    const double giveUpAt = now_ms(clock) + limitMs;
    while (!done()) {
        if (now_ms(clock) > giveUpAt)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora-reaction-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::string viewerFile = (folder / "viewer").string();

    SteadyClock clock;
    device::SimulatedViewer visitor(viewerFile, clock);
    visitor.reset(kSlides, 0);
    audio::FakeAudioLibrary audio(clock);
    form::NullConsoleView view;
    std::vector<double> waits;
    {
        // The moment the engine last switched the motor on, as it writes it.
        std::atomic<double> motorOnAt{0.0};
        auto bindPort = [&](Clock& engineClock) {
            device::PortLibrary port = device::bind_simulated_viewer(viewerFile, engineClock);
            port.writePort = [&, write = port.writePort](std::uint16_t address, std::uint16_t value) {
                if (address == device::kDataRegister && (value & device::kMotorBit) != 0)
                    motorOnAt = now_ms(clock);
                write(address, value);
            };
            return port;
        };
        console::EngineHost engine(bindPort, audio, view);
        engine.post([](console::Console& c) {
            c.FormCreate();
            c.select("ComboBox2", kSlides);  // the drum's slides
            c.select("ComboBox4", 4);        // mode D: no sound, the next-slide button steps
            c.click("Button2");              // "Start show"
        });
        // "Start show" sends the drum home and waits for it to settle; a
        // press before it has finished would find no poll running.
        std::this_thread::sleep_for(std::chrono::seconds(3));

        std::mt19937 random(7);
        auto press = [&] {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 100'000)(random)));
            const double pressedAt = now_ms(clock);
            visitor.press(device::HandButton::Next, 150);
            return pressedAt;
        };
        while (static_cast<int>(waits.size()) < presses) {
            // A presentation: each of the n presses brings the next slide
            // (the drum steps; the last step brings it round to its zero
            // position), and one more ends the presentation.
            for (int slide = 1; slide <= kSlides && static_cast<int>(waits.size()) < presses; ++slide) {
                const double pressedAt = press();
                if (!wait_for(clock, 2000, [&] { return motorOnAt > pressedAt; })) {
                    std::fprintf(stderr, "the motor never came on after the press for slide %d\n", slide);
                    return 1;
                }
                waits.push_back(motorOnAt - pressedAt);
                // The step (600 ms) and the wait after it (1000 ms).
                std::this_thread::sleep_for(std::chrono::milliseconds(1800));
            }
            // The end: 1500 ms, the lamp out, the drum home (it is there).
            press();
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
        engine.post([](console::Console& c) { c.click("Button6"); });
    }
    std::filesystem::remove_all(folder);

    std::sort(waits.begin(), waits.end());
    std::printf("press to motor on, %zu presses: min %.1f ms, median %.1f ms, max %.1f ms (target <= 110 ms)\n",
                waits.size(), waits.front(), waits[waits.size() / 2], waits.back());
    return waits.back() <= 110.0 ? 0 : 1;
}
