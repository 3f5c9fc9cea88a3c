/*
 * Builds one line of text from the show's state and the port's state and passes it to the
 * notifier. The reporter hooks into the loop, so the line is rebuilt after each handler, on the
 * loop's thread, and compared with the last one sent. The remembered line starts empty and a built
 * line never is, so the first handler always sends one.
 */
#include "console/service_status.h"

#include "console/console.h"

namespace velmora::console {

namespace {

std::string show_activity(const Console& console)
{
    const form::ProgramState& v = console.vars;
    switch (console.show.state()) {
    case show::ShowState::Recording:
        return "Recording change moments at slide " + std::to_string(v.currentSlide);
    case show::ShowState::Stopped:
        return "Show stopped";
    case show::ShowState::Halted:
        return "Show halted: a sound track could not be played; start the show again";
    case show::ShowState::Waiting:
        return "Show running: waiting for a visitor";
    case show::ShowState::Presenting:
        break;
    }
    // With 3 slides, number 2 gives "slide 2 of 3"; 0 or 4 falls through to the general line.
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
    : console_(console),
      notifier_(notifier),
      keepAlive_(clock, loop, notifier)
{
    // The hook keeps `this`, so the reporter must exist whenever the loop runs a handler.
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

}  // namespace velmora::console
