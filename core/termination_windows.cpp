// Windows has no SIGHUP and no pipes to wake an event loop: the C runtime's
// SIGINT (Ctrl+C in a console) and SIGTERM set the flag, which the waiting
// code watches as on POSIX systems.
#include "core/termination.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace velmora {

namespace {

std::atomic<int> received{0};

extern "C" void on_termination_signal(int signal)
{
    int none = 0;
    received.compare_exchange_strong(none, signal);
    std::signal(signal, on_termination_signal);
}

}  // namespace

void catch_termination_signals()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    std::signal(SIGINT, on_termination_signal);
    std::signal(SIGTERM, on_termination_signal);
}

int termination_signal()
{
    return received.load();
}

int termination_wake_descriptor()
{
    return -1;
}

void end_by_signal(int signal)
{
    std::_Exit(128 + signal);
}

void open_missing_standard_descriptors() {}

}  // namespace velmora
