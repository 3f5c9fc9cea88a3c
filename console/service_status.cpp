#include "form/service_status.h"

#include "form/console.h"

namespace velmora::form {

namespace {

std::string show_activity(const Console& console)
{
    const ProgramState& v = console.vars;
    if (v.recordingActive)
        return "Recording change moments at slide " + std::to_string(v.currentSlide);
    if (!console.show.running())
        return "Show stopped";
    if (v.audioFault)
        return "Show halted: a sound track could not be played; start the show again";
    if (!v.presentationActive)
        return "Show running: waiting for a visitor";
    if (v.currentSlide >= 1 && v.currentSlide <= v.slideCount)
        return "Show running: slide " + std::to_string(v.currentSlide) + " of " + std::to_string(v.slideCount);
    return "Show running: presentation under way";
}

}  // namespace

std::string service_status(const Console& console)
{
    std::string status = show_activity(console);
    if (!console.port.complete())
        status += console.port.problem.empty() ? "; no port" : "; no port: " + console.port.problem;
    return status;
}

ServiceReporter::ServiceReporter(Clock& clock, EventLoop& loop, const Console& console, ServiceNotifier& notifier)
    : console_(console), notifier_(notifier), keepAlive_(clock, loop, notifier)
{
    loop.addAfterEachHandler([this] { reportStatus(); });
}

// Only a changed line is sent: most handlers (the 100 ms button poll) change
// nothing the status shows.
void ServiceReporter::reportStatus()
{
    std::string status = service_status(console_);
    if (status == reportedStatus_)
        return;
    notifier_.status(status);
    reportedStatus_ = std::move(status);
}

}  // namespace velmora::form
