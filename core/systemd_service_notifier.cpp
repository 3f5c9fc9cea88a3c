// The service manager seam over libsystemd's notification protocol. Without a
// service manager (no NOTIFY_SOCKET in the environment) every call is a
// no-op; with one that does not watch, watchdogTimeout() is none.

#include "core/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

class SystemdServiceNotifier final : public ServiceNotifier {
public:
    void ready() override { notify("READY=1"); }
    void keepAlive() override { notify("WATCHDOG=1"); }
    void status(const std::string& text) override { notify("STATUS=" + one_line(text)); }
    void stopping() override { notify("STOPPING=1"); }

    std::optional<Micros> watchdogTimeout() const override
    {
        std::uint64_t usec = 0;
        if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0)
            return Micros(static_cast<Micros::rep>(usec));
        return std::nullopt;
    }

private:
    // Each notification is one datagram of NAME=value lines.
    static std::string one_line(std::string text)
    {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }

    static void notify(const std::string& message) { sd_notify(0, message.c_str()); }
};

}  // namespace

std::unique_ptr<ServiceNotifier> make_service_notifier()
{
    return std::make_unique<SystemdServiceNotifier>();
}

}  // namespace velmora
