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
}

}  // namespace velmora::testing
