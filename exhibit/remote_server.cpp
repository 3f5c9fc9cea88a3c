/*
 * Ties the control on the engine's loop to the network server. Each status the control publishes
 * goes to the server, and each job the server hands over is posted to the loop, so that it runs on
 * the engine's thread.
 */
#include "exhibit/remote_server.h"

namespace velmora::exhibit {

RemoteServer::RemoteServer(EventLoop& loop, console::Console& console, const stats::Recorder* recorder,
                           std::shared_ptr<device::LampMotorCounters> counters, const remote::ServerOptions& options,
                           DeviceIdentity identity, remote::EventLog log, const remote::RandomSource& random,
                           RemoteControl::Publish alsoPublish)
    : alsoPublish_(std::move(alsoPublish)),
      control_(loop, console, recorder, std::move(counters), std::move(identity),
               [this](const remote::DeviceStatus& status) {
                   // server_ is constructed after control_, so this callback must not fire until
                   // both exist.
                   server_.publish(status);
                   if (alsoPublish_)
                       alsoPublish_(status);
               }),
      server_(
          options, control_, [&loop](std::function<void()> job) { loop.post(std::move(job)); }, std::move(log), random)
{
    // Gives the server its first status directly; alsoPublish_ does not hear this one.
    server_.publish(control_.status());
}

RemoteServer::~RemoteServer()
{
    stop();
}

std::string RemoteServer::start()
{
    return server_.start();
}

void RemoteServer::stop()
{
    server_.stop();
}

std::string command_log_line(const remote::ServerEvent& event)
{
    if (event.kind != remote::ServerEvent::Kind::command)
        return {};
    return "PJLink " + event.peer + ": " + event.command + " -> " + event.answer;
}

}  // namespace velmora::exhibit
