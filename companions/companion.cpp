/*
 * Carries out one viewer command per program run: bind the port, send the command's sequence,
 * report the result as an exit code and at most one line on stderr. run_companion handles the
 * arguments and signals, FormCreate binds the port, send_command picks the sequence and outcome_of
 * turns its end into an Outcome. A termination signal reaches a running sequence through the stop
 * callback, and the process ends by that signal only after the sequence has returned.
 */
#include "companions/companion.h"

#include "companions/companion_texts.h"
#include "core/termination.h"
#include "device/viewer_sequences.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#ifndef VELMORA_VERSION
// Lets --version print something when the build does not define a version.
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::companions {

// These four records are all that differs between the programs: the last field selects the
// sequence in send_command, the others are text for the help, version and error output.
const CompanionProgram kLightUp{"light_up", LIGHT_UP_TITLE, LIGHT_UP_LABEL, "Switches the viewer's lamp on.",
                                Command::LampOn};
const CompanionProgram kLightOut{"light_out", LIGHT_OUT_TITLE, LIGHT_OUT_LABEL,
                                 "Switches the viewer's lamp and drum motor off.", Command::LampOff};
const CompanionProgram kGoHome{"go_home", GO_HOME_TITLE, GO_HOME_LABEL,
                               "Switches the lamp off and turns the drum back to its zero position.",
                               Command::ReturnToZero};
const CompanionProgram kStepAhead{"step_ahead", STEP_AHEAD_TITLE, STEP_AHEAD_LABEL,
                                  "Advances the drum by one slide; the lamp is on afterwards.",
                                  Command::AdvanceOneSlide};

namespace {

constexpr std::uint16_t kPort = device::kDataRegister;

// Whatever the back-end says must still fit on one line of stderr.
std::string one_line(std::string text)
{
    // Each character is replaced on its own, so "\r\n" becomes two spaces and the length stays the
    // same.
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

// The Windows programs are GUI programs that open no window, so that a
// shortcut starts them without a console flashing up. Started from a command
// prompt they then have no stdout or stderr of their own: borrow the prompt's
// console when there is something to say. A parent that hands over its own
// handles (a redirection, another program) keeps them. Only called before
// printing, so a silent run pays nothing for it.
void make_output_visible()
{
#ifdef _WIN32
    const bool hasOut = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
    const bool hasErr = GetStdHandle(STD_ERROR_HANDLE) != nullptr;
    // AttachConsole fails when the parent has no console; the program then carries on without
    // visible output.
    if ((hasOut && hasErr) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // Only the missing stream is reopened, so with stdout redirected and stderr absent, the
    // redirection still receives stdout.
    if (!hasOut)
        std::freopen("CONOUT$", "w", stdout);
    if (!hasErr)
        std::freopen("CONOUT$", "w", stderr);
#endif
}

void print_help(const CompanionProgram& program)
{
    make_output_visible();
    // The exit codes here are plain text: a change to the constants or to the mapping in
    // outcome_of has to be repeated in it. The arguments fill the placeholders in the order title,
    // label, executable, action.
    std::printf("%s - %s\n"
                "Usage: %s\n"
                "%s Takes no arguments.\n"
                "\n"
                "The port is chosen by the environment variable VELMORA_PORT:\n"
                "  inpout          INPOUT32.DLL (Windows; the default there)\n"
                "  ppdev[:DEVICE]  a Linux parallel-port device, /dev/parport0 by default\n"
                "  sim[:PATH]      the simulated viewer\n"
                "\n"
                "Exit codes: 0 done; 1 the port could not be bound (nothing sent);\n"
                "2 wrong usage; 3 the drum did not reach its zero position in time\n"
                "(go_home only; the motor is switched off); 4 another program held the\n"
                "port too long (nothing sent); 5 the port failed during the command (the\n"
                "motor is switched off). Ended by SIGTERM, SIGINT or SIGHUP, a program\n"
                "switches the motor off at once and ends by that signal.\n",
                program.title, program.labelText, program.executable, program.action);
}

void print_version(const CompanionProgram& program)
{
    make_output_visible();
    std::printf("%s %s\n%s\n", program.title, VELMORA_VERSION, program.labelText);
}

Outcome outcome_of(const CompanionProgram& program, const device::SequenceOutcome& sent)
{
    const std::string name = program.executable;
    switch (sent.end) {
    case device::SequenceEnd::Done:
    case device::SequenceEnd::AlreadyAtZero:
    case device::SequenceEnd::Stopped:  // the caller ends by the signal
        // A drum that already stood at zero counts as success, just like a finished sequence.
        return {};
    case device::SequenceEnd::ZeroNotReached: {
        // The cast drops fractions: a limit of 2500 ms would be reported as 2 s.
        const auto limitSeconds = std::chrono::duration_cast<std::chrono::seconds>(device::kZeroSearchLimit);
        return {kZeroNotReached, name + ": the viewer did not reach its zero position within " +
                                     std::to_string(limitSeconds.count()) + " s; the motor is switched off"};
    }
    case device::SequenceEnd::PortBusy:
        // Busy and fault differ in what the operator is told about the viewer: here no command
        // went out, while a fault comes in the middle of one.
        return {kPortBusy, one_line(name + ": " + sent.problem + "; nothing was sent")};
    case device::SequenceEnd::PortFault:
        return {kPortFault, one_line(name + ": " + sent.problem + "; the motor is switched off")};
    }
    // Reached only by a value that none of the cases names.
    return {};
}

}  // namespace

Outcome send_command(const CompanionProgram& program, const device::PortLibrary& port, Clock& clock,
                     const device::StopRequested& stop)
{
    // Checked before any sequence starts, so this exit code means that nothing was sent. The
    // back-end's own explanation is preferred, with a general text when it gave none.
    if (!port.complete()) {
        const std::string why = port.problem.empty() ? "the port could not be bound" : port.problem;
        return {kPortNotBound, one_line(std::string(program.executable) + ": " + why)};
    }
    device::SequenceOutcome sent;
    switch (program.command) {
    case Command::LampOn:
        sent = device::switch_lamp_on(port, kPort, clock, stop);
        break;
    case Command::LampOff:
        sent = device::switch_all_off(port, kPort, clock, stop);
        break;
    case Command::AdvanceOneSlide:
        sent = device::advance_one_slide(port, kPort, clock, stop);
        break;
    case Command::ReturnToZero:
        sent = device::return_to_zero(port, kPort, clock, stop);
        break;
    }
    return outcome_of(program, sent);
}

// Binds the port that the environment selects and sends the form's command at once. The port is
// kept in the form, so it stays bound until run_companion returns.
Outcome FormCreate(TForm1& form, Clock& clock)
{
    form.port = device::bind_port_library(device::port_choice_from_environment(), clock);
    // The callback looks up the signal each time it is asked, so one that arrives in the middle of
    // a sequence is noticed too.
    return send_command(form.program, form.port, clock, [] { return termination_signal() != 0; });
}

int run_companion(const CompanionProgram& program, int argc, char** argv)
{
    // Before anything is opened: a closed stderr must not make the port's
    // file descriptor 2 and receive the messages.
    open_missing_standard_descriptors();
    // Has to come before the port is bound: from here on a signal is noted for the stop callback,
    // which gives the sequence the chance to switch the motor off.
    catch_termination_signals();
    // Accepted only as the sole argument: "--help" followed by another word ends in the usage
    // error below. No port is touched on either path.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help(program);
        return kDone;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        print_version(program);
        return kDone;
    }
    if (argc > 1) {
        make_output_visible();
        std::fprintf(stderr, "%s: takes no arguments (unexpected \"%s\")\nUsage: %s [--help | --version]\n",
                     program.executable, argv[1], program.executable);
        return kWrongUsage;
    }

    SteadyClock clock;
    TForm1 form{program, {}};
    const Outcome outcome = FormCreate(form, clock);
    if (!outcome.message.empty()) {
        make_output_visible();
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
    }
    // Looked at after the message is printed, so a problem is still reported. A signal takes
    // precedence over the exit code, since a stopped sequence yields the same Outcome as a
    // finished one.
    if (const int signal = termination_signal())
        end_by_signal(signal);
    return outcome.exitCode;
}

}  // namespace velmora::companions
