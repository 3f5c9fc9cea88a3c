#include "console/tests/console_fixture.h"

#include <random>

namespace velmora::testing {

TemporaryFolder::TemporaryFolder()
{
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("velmora-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ConsoleTest::ConsoleTest()
    : viewerPtr(std::make_shared<device::MemoryViewer>(clock)),
      viewer(*viewerPtr),
      consolePtr(std::make_unique<console::Console>(
          clock, loop, [this](Clock& consoleClock) { return portBinder ? portBinder(consoleClock) : viewerPort(); },
          audio, view)),
      console(*consolePtr)
{
    // The configuration file of the test, not one of the working folder.
    console.settings.configFolder = folder.path();
}

void ConsoleTest::post(std::function<void(console::Console&)> action, Micros span)
{
    loop.post([this, action = std::move(action)] { action(console); });
    loop.runPending();
    if (span.count() > 0)
        loop.runFor(span);
    // Every change of the form is published after the handler that made it.
    EXPECT_EQ(form_difference(view.lastRendered, console.form), "") << "the view missed a change of the form";
}

std::string form_difference(const form::FormModel& shown, const form::FormModel& engine)
{
    if (shown.caption != engine.caption)
        return "caption: \"" + shown.caption + "\" shown, \"" + engine.caption + "\" in the engine";
    for (const auto& [name, state] : engine.controls) {
        const form::ControlState* seen = shown.find(name);
        if (seen == nullptr)
            return name + ": not shown";
        if (*seen == state)
            continue;
        if (seen->text != state.text)
            return name + ": text \"" + seen->text + "\" shown, \"" + state.text + "\" in the engine";
        return name + ": its state differs";
    }
    return "";
}

}  // namespace velmora::testing
