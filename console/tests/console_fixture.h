#pragma once
// A console in virtual time: the simulated viewer held in memory, the fake
// audio library and a view that records what the engine asks of the window.

#include "audio/fake_audio_library.h"
#include "console/console.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "device/memory_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

struct FileRequest {
    int row;
    std::string initialLocation;
    std::string filter;
};

// What "Load default" selects in each list: the 10-slide model, 10 slides,
// LPT1, mode A, 10 s between slides, one language, language 1's column and
// 5 s of view time.
struct ListSelection {
    form::ControlName list;
    int index;
};
inline constexpr ListSelection kDefaultSelections[] = {{"ComboBox1", 1}, {"ComboBox2", 10}, {"ComboBox3", 2},
                                                       {"ComboBox4", 1}, {"ComboBox5", 10}, {"ComboBox6", 1},
                                                       {"ComboBox8", 1}, {"ComboBox9", 5}};

class RecordingView final : public form::ConsoleView {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void chooseAudioFile(int row, const std::string& initialLocation, const std::string& filter) override
    {
        fileRequests.push_back({row, initialLocation, filter});
    }
    void render(const form::FormModel& form) override
    {
        ++renders;
        lastRendered = form;
        lastChanges = form::FormChanges::everything(form);
    }
    // Keeps what a window shows that applies the changes as they come.
    void renderChanges(const form::FormModel&, const form::FormChanges& changes) override
    {
        ++renders;
        lastChanges = changes;
        if (changes.caption)
            lastRendered.caption = *changes.caption;
        for (const auto& [name, state] : changes.controls)
            *lastRendered.find(name) = state;
        lastRendered.clearChanges();
    }
    void openAddress(const std::string& address) override { openedAddresses.push_back(address); }

    std::vector<std::string> messages;
    std::vector<FileRequest> fileRequests;
    std::vector<std::string> openedAddresses;
    int renders = 0;
    form::FormModel lastRendered;  // the design until the first render
    form::FormChanges lastChanges;
};

// Where two forms differ: "caption", or the name of the first control that
// differs and how; "" for two equal forms.
std::string form_difference(const form::FormModel& shown, const form::FormModel& engine);

// A temporary folder removed with the fixture.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest();
    // The port the console binds at start-up unless `portBinder` says otherwise.
    device::PortLibrary viewerPort() { return device::bind_memory_viewer(viewerPtr); }

    // Runs `action` as one posted handler, then the loop for `span`. Fails
    // the test when the view then shows another form than the engine's: a
    // control changed without being published.
    void post(std::function<void(console::Console&)> action, Micros span = Micros(0));
    void run(Micros span) { loop.runFor(span); }
    std::int64_t elapsedMs(Micros since) const { return (clock.now() - since).count() / 1000; }
    // Starts the console the way the program does.
    void start()
    {
        post([](console::Console& c) { c.FormCreate(); });
    }

    TemporaryFolder folder;
    VirtualClock clock{Micros(1'000'000'000)};
    EventLoop loop{clock};
    std::shared_ptr<device::MemoryViewer> viewerPtr;
    device::MemoryViewer& viewer;
    audio::FakeAudioLibrary audio{clock};
    RecordingView view;
    // Replaces the port binding of the start-up when set before start().
    console::Console::PortBinder portBinder;
    std::unique_ptr<console::Console> consolePtr;
    console::Console& console;
};

}  // namespace velmora::testing
