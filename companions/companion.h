#pragma once
// What the four single-action programs (light_up, light_out, go_home,
// step_ahead) have in common: bind the port, send one command to the viewer,
// end. Each program is a tiny main() that names its CompanionProgram.
//
// They drive the data register at 888 and the status register at 889
// directly and keep no latch: nothing else in the process writes the port.

#include "core/clock.h"
#include "device/port_library.h"

#include <string>

namespace velmora::companions {

enum class Command { LampOn, LampOff, ReturnToZero, AdvanceOneSlide };

// The exit codes, the same for all four programs (their --help lists them).
enum ExitCode : int {
    kDone = 0,            // the command reached the port
    kPortNotBound = 1,    // the port could not be bound; nothing was sent
    kWrongUsage = 2,      // the programs take no arguments
    kZeroNotReached = 3,  // go_home: no zero position within the time limit; motor switched off
    kPortBusy = 4,        // another program held the port past the limit; nothing was sent
    kPortFault = 5,       // the port failed during the command; motor switched off
    // Asked to end by a signal (SIGTERM, SIGINT, SIGHUP): the motor is
    // switched off, the lamp left as it was, and the program ends by that
    // signal, which a shell shows as 128 + its number.
};

struct CompanionProgram {
    const char* executable;  // file name without extension
    const char* title;       // application title
    const char* labelText;   // the text of the program's label
    const char* action;      // what it does, for --help
    Command command;
};

extern const CompanionProgram kLightUp;
extern const CompanionProgram kLightOut;
extern const CompanionProgram kGoHome;
extern const CompanionProgram kStepAhead;

// The program with its texts and the port it drives. There is no window any
// more; the name stays because this is still the one object a program holds.
struct TForm1 {
    const CompanionProgram& program;
    device::PortLibrary port;
};

struct Outcome {
    int exitCode = kDone;
    std::string message;  // one line for stderr; empty when all went well
};

// Sends the program's command through an already bound port. An incomplete
// port sends nothing at all: a half-bound library would otherwise run the
// motor with no way to read the zero sensor, or read without being able to
// switch the motor off. `stop` ends the command early, motor off.
Outcome send_command(const CompanionProgram& program, const device::PortLibrary& port, Clock& clock,
                     const device::StopRequested& stop = {});

// The start of a program: binds the port the environment (VELMORA_PORT)
// asks for into `form.port`, then sends the command.
Outcome FormCreate(TForm1& form, Clock& clock);

// The whole program: arguments, binding, command. Returns the exit code, or
// ends the program by the signal that asked it to end.
int run_companion(const CompanionProgram& program, int argc, char** argv);

}  // namespace velmora::companions
