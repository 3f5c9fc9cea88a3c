#pragma once
// A console in virtual time: the simulated viewer held in memory, the fake
// audio library and a view that records what the engine asks of the window.

#include "audio/fake_audio_library.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "device/memory_viewer.h"
#include "form/console.h"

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
    }
    void openAddress(const std::string& address) override { openedAddresses.push_back(address); }

    std::vector<std::string> messages;
    std::vector<FileRequest> fileRequests;
    std::vector<std::string> openedAddresses;
    int renders = 0;
    form::FormModel lastRendered;
};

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

    // Runs `action` as one posted handler, then the loop for `span`.
    void post(std::function<void(form::Console&)> action, Micros span = Micros(0));
    void run(Micros span) { loop.runFor(span); }
    std::int64_t elapsedMs(Micros since) const { return (clock.now() - since).count() / 1000; }
    // Starts the console the way the program does.
    void start() { post([](form::Console& c) { c.FormCreate(); }); }

    TemporaryFolder folder;
    VirtualClock clock{Micros(1'000'000'000)};
    EventLoop loop{clock};
    std::shared_ptr<device::MemoryViewer> viewerPtr;
    device::MemoryViewer& viewer;
    audio::FakeAudioLibrary audio{clock};
    RecordingView view;
    // Replaces the port binding of the start-up when set before start().
    form::Console::PortBinder portBinder;
    std::unique_ptr<form::Console> consolePtr;
    form::Console& console;
};

}  // namespace velmora::testing
