// Windows has no SIGHUP and no pipes to wake an event loop: the C runtime's
// SIGINT (Ctrl+C in a console) and SIGTERM set the flag, which the waiting
// code watches as on POSIX systems.
#include "core/termination.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmora {

namespace {

std::atomic<int> received{0};

extern "C" void on_termination_signal(int signal)
{
    int none = 0;
    received.compare_exchange_strong(none, signal);
    std::signal(signal, on_termination_signal);
}

// A crash (an unhandled exception) or abort() starts the helper, then lets
// the end go on as it would have: the exception to Windows Error Reporting
// and its code as the exit code, abort() to exit code 3. The helper's
// command line is made at start-up; in the crash only CreateProcessW runs,
// which a wrecked heap may make fail, when the unit's or the operator's
// light_out is all there is.
std::wstring helperPath;
std::wstring helperCommandLine;
std::atomic<bool> helperStarted{false};

void start_helper()
{
    if (helperPath.empty() || helperStarted.exchange(true))
        return;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Inheriting no handle: the port's mutex and files stay with the program
    // that ends.
    if (CreateProcessW(helperPath.c_str(), helperCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS*)
{
    start_helper();
    return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void on_abort(int)
{
    start_helper();  // abort() goes on to end the program when this returns
}

}  // namespace

void start_helper_on_crash(const std::filesystem::path& helper)
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    helperPath = helper.native();
    helperCommandLine = L"\"" + helperPath + L"\"";
    SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort);
}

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
