#pragma once
// What the console tells a service manager that runs it (a systemd user
// unit): that it is ready, that its engine is alive, what the show is doing,
// and that it is stopping.
//
// The engine knows only this interface; the real one lives in a platform
// seam (make_service_notifier) and does nothing where no service manager
// listens.

#include "core/clock.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ServiceNotifier {
public:
    virtual ~ServiceNotifier() = default;

    virtual void ready() = 0;
    virtual void keepAlive() = 0;
    // One line of text for the manager's status display.
    virtual void status(const std::string& text) = 0;
    virtual void stopping() = 0;
    // How long the manager waits for a keep-alive before it ends the program;
    // none when it does not watch.
    virtual std::optional<Micros> watchdogTimeout() const = 0;
};

// No service manager: tells nobody anything.
class NullServiceNotifier final : public ServiceNotifier {
public:
    void ready() override {}
    void keepAlive() override {}
    void status(const std::string&) override {}
    void stopping() override {}
    std::optional<Micros> watchdogTimeout() const override { return std::nullopt; }
};

// The service manager this process runs under, if any (systemd's sd_notify
// protocol where the program is built with libsystemd; otherwise nobody).
std::unique_ptr<ServiceNotifier> make_service_notifier();

}  // namespace velmora
