/*
 * Runs a console and its event loop on a thread of their own, where `post` queues each action for
 * that loop instead of calling the console directly.
 */
#include "console/engine_host.h"

namespace velmora::console {

EngineHost::EngineHost(Console::PortBinder bindPort, audio::AudioLibrary& audio, form::ConsoleView& view,
                       ServiceNotifier& notifier, const EngineExtensionFactory& extend)
    : loop_(clock_),
      console_(clock_, loop_, std::move(bindPort), audio, view),
      serviceReporter_(clock_, loop_, console_, notifier),
      extension_(extend ? extend(clock_, loop_, console_) : nullptr),
      thread_([this] { loop_.run(); })
{
}

ServiceNotifier& EngineHost::noServiceManager()
{
    static NullServiceNotifier nobody;
    return nobody;
}

EngineHost::~EngineHost()
{
    endNow();
    loop_.stop();
    // Waits until `loop_.run()` has returned, so the extension hears of the stop only when no
    // handler can be running any more.
    thread_.join();
    if (extension_)
        extension_->engineStopped();
}

void EngineHost::endNow()
{
    console_.ending = true;
    clock_.interrupt();
}

void EngineHost::post(std::function<void(Console&)> action)
{
    loop_.post([this, action = std::move(action)] { action(console_); });
}

}  // namespace velmora::console
