#pragma once
// Requests from outside to end the program (SIGTERM, SIGINT, SIGHUP), and the
// standard descriptors, behind one small platform seam.
//
// A program that can run the viewer's motor must never end with it running.
// The handler therefore does nothing but record the signal and write one
// byte to a pipe; the code that waits (a pause, the zero-position wait, a
// window's event loop) watches for it, switches the motor off and then ends
// the program with end_by_signal().
//
// A crash cannot be handled that way: it may hit the very thread that runs a
// sequence, in the middle of it, and nothing of the program can be trusted
// any more. start_helper_on_crash() leaves the motor to another program.

#include <filesystem>

namespace velmora {

// Installs the handlers (once; later calls do nothing). Interrupted system
// calls are not restarted, so a blocking wait for the port ends too.
void catch_termination_signals();

// The signal that asked the program to end, 0 while none has. Safe to call
// from any thread at any time.
int termination_signal();

// A descriptor that becomes readable once a termination signal has come, for
// an event loop to watch; -1 where there is none.
int termination_wake_descriptor();

// Ends the program as that signal would have: with the default action
// restored and the signal raised again, so the parent sees 128 + signal.
[[noreturn]] void end_by_signal(int signal);

// Installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT; on Windows an unhandled exception and abort()) that start `helper`
// without arguments, with the program's environment and its standard
// descriptors only, and then let the signal end the program as it would have
// (the same core dump, the same exit status). The handler waits for nothing:
// the helper is meant to claim the port, which the dying program still holds
// until the system has closed its descriptors, and switch lamp and motor off.
// The helper is started once, whatever comes after. Installs once; later
// calls do nothing.
void start_helper_on_crash(const std::filesystem::path& helper);

// A program started with standard input, output or error closed would hand
// those numbers to the first files it opens, and its messages would land in
// them. Opens each closed one of 0, 1 and 2 on the null device. Call before
// anything else is opened.
void open_missing_standard_descriptors();

}  // namespace velmora
