#pragma once
// The parallel port as the programs see it: a bound port-I/O library with two
// entry points, one that reads and one that writes an I/O address.
//
// Whatever back-end stands behind it (the Windows port-I/O DLL, Linux ppdev,
// the simulated viewer), binding gives the same shape. An entry point that
// could not be bound stays empty and is never called: reads then give 0 and
// writes go nowhere.

#include "core/clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::device {

// Register map of the viewer on the port.
constexpr std::uint16_t kDataRegister = 888;  // 0x378, LPT1; status register is +1
constexpr std::uint8_t kMotorBit = 0x01;
constexpr std::uint8_t kLampBit = 0x02;
constexpr std::uint8_t kZeroSensorBits = 0x30;      // status: both 0 at zero position
constexpr std::uint8_t kNextSlideButtonBit = 0x40;  // status
constexpr std::uint8_t kLanguageButtonBit = 0x80;   // status, via the select lines

// The longest a sequence waits for the port while another program's sequence
// holds it: longer than the longest sequence, a full return to zero.
constexpr Millis kPortClaimLimit{25000};

// Asked while a sequence waits (for the port, in a pause, for the zero
// sensor): true when the program is ending and the sequence must stop at
// once, motor off. Empty: never.
using StopRequested = std::function<bool()>;

// The port held for one sequence, released when the last copy goes; or why
// it could not be had.
struct PortClaim {
    std::shared_ptr<void> hold;
    std::string problem;   // empty when held
    bool stopped = false;  // the wait was given up because the program is ending

    bool held() const { return problem.empty() && !stopped; }
};

// One register read that may fail: a value, or no value and the reason.
struct RegisterRead {
    std::optional<std::uint8_t> value;
    std::string problem;
};

struct PortLibrary {
    using ReadEntry = std::function<std::uint16_t(std::uint16_t address)>;
    using WriteEntry = std::function<void(std::uint16_t address, std::uint16_t value)>;
    // Back-ends whose reads can fail say so here instead of inventing a value.
    using CheckedReadEntry = std::function<RegisterRead(std::uint16_t address)>;
    // Back-ends shared with other programs hold the port for a sequence, so
    // that sequences of different programs never interleave. Waits at most
    // kPortClaimLimit.
    using ClaimEntry = std::function<PortClaim(Clock& clock, const StopRequested& stop)>;

    bool loaded = false;            // the library (back-end) itself could be opened
    ReadEntry readPort;             // empty when missing
    WriteEntry writePort;           // empty when missing
    std::string problem;            // why binding failed, in words for a person; empty when complete
    std::shared_ptr<void> backEnd;  // keeps the back-end alive as long as the entries
    CheckedReadEntry readChecked;   // optional; used instead of readPort when present
    ClaimEntry claim;               // optional; without it every claim is held at once

    bool complete() const { return loaded && readPort && writePort; }

    // Reads one register: the low 8 bits of the entry's result, 0 without it.
    std::uint8_t read(std::uint16_t address) const;
    // Reads one register, saying when the read failed: a failed read must
    // never be taken for what the viewer reports.
    RegisterRead readRegister(std::uint16_t address) const;
    // Writes one register; nothing without the entry.
    void write(std::uint16_t address, std::uint8_t value) const;
    // Holds the port for one sequence (see ClaimEntry).
    PortClaim claimForSequence(Clock& clock, const StopRequested& stop) const;
};

// Binds the port as the environment asks, by the value of VELMORA_PORT
// (nullptr or empty: the platform's default):
//   "inpout"          the port-I/O DLL, loaded by its bare name (Windows)
//   "ppdev[:DEVICE]"  Linux parallel-port device, /dev/parport0 by default
//   "sim[:PATH]"      the simulated viewer, state in PATH or the default file
// The clock is the one the simulated viewer lives in.
PortLibrary bind_port_library(const char* choice, Clock& clock);

// The choice of the environment variable VELMORA_PORT.
const char* port_choice_from_environment();

// A value of VELMORA_PORT taken apart at its first ':': "sim:/run/v" is kind
// "sim" with argument "/run/v"; "ppdev" is kind "ppdev" without one. The one
// reading of the value, for binding the port and for every program that
// looks at the simulated viewer.
struct PortChoice {
    std::string kind;
    std::string argument;  // empty without a ':' or with nothing after it
};
PortChoice parse_port_choice(std::string_view choice);

// The port kinds VELMORA_PORT can name; Unknown for any other value.
enum class PortKind { Simulated, Ppdev, Inpout, Unknown };

// The name of a kind in VELMORA_PORT: "sim", "ppdev" or "inpout" ("" for Unknown).
std::string_view port_kind_name(PortKind kind);

// A value of VELMORA_PORT with this system's defaults applied: the one place
// that knows the kind an empty value stands for, the default device and the
// default state file. Binding the port and the console's lock read it alike.
struct ResolvedPortChoice {
    PortKind kind = PortKind::Unknown;  // also for "inpout:ANYTHING", which names no port
    std::string text;                   // the value, or the default kind's name for none: for messages
    std::string viewer;                 // Simulated: the state file, the default one without a PATH;
                                        // Ppdev: the device, /dev/parport0 without one; else empty
    bool availableHere = false;         // this build has the kind's back-end
};
ResolvedPortChoice resolve_port_choice(const char* choice);

// The simulated viewer's state file that a value of VELMORA_PORT names:
// PATH for "sim:PATH", the default file for anything else ("sim", "sim:",
// another back-end, no value), where the programs would find it too.
std::string simulated_viewer_path(const char* choice);

}  // namespace velmora::device
