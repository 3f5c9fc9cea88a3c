#pragma once
// The remote control as an extension of the engine: the RemoteControl on
// the engine's thread and the PJLink server that posts its set commands
// there and answers its queries from what the control publishes.

#include "exhibit/remote_control.h"
#include "remote/pjlink_server.h"
#include "remote/pjlink_settings.h"

#include <cstdint>
#include <string>

namespace velmora::exhibit {

class RemoteServer final : public console::EngineExtension {
public:
    // Made before the engine's loop runs (or on its thread). `log` hears the
    // server's events on the server's thread; `alsoPublish` (tests) every
    // status the control publishes, on the engine's thread.
    RemoteServer(EventLoop& loop, console::Console& console, const stats::Recorder* recorder,
                 std::shared_ptr<device::LampMotorCounters> counters, const remote::ServerOptions& options,
                 DeviceIdentity identity, remote::EventLog log,
                 const remote::RandomSource& random = remote::system_random_bytes,
                 RemoteControl::Publish alsoPublish = {});
    ~RemoteServer() override;

    // Starts listening: an empty text, or why the server cannot listen.
    std::string start();
    // Any thread: no command reaches the console any more. Before the
    // engine's loop ends.
    void stop();
    std::uint16_t port() const { return server_.port(); }

    void engineStopped() override { stop(); }

    RemoteControl& control() { return control_; }

private:
    RemoteControl::Publish alsoPublish_;
    RemoteControl control_;
    remote::PjlinkServer server_;  // after the control: it goes first
};

// "<command> -> <answer>" for the terminal: the server never hands over the
// password or a digest. Empty for the events that are not commands.
std::string command_log_line(const remote::ServerEvent& event);

}  // namespace velmora::exhibit
