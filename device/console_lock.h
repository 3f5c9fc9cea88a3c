#pragma once
// One console per viewer. Two consoles on one port would both poll the hand
// buttons and drive the drum, and both count the lamp's hours; so a console
// takes this lock before it touches the port, and a second console of the
// same viewer does not start.
//
// The lock goes with the process: a console that crashes or is killed frees
// it, and a file that a dead console left behind blocks nobody.
//   - POSIX: an flock() on a lock file that holds the holder's process id as
//     text. The simulated viewer's lives beside its state file (PATH.console);
//     a ppdev device's lives in this user's runtime folder, named after the
//     device (see console_lock_posix.cpp).
//   - Windows: a named mutex, and the holder's process id in named shared
//     memory beside it.
// The single-action programs do not take it: they hold the port for one
// sequence at a time (PortLibrary::claim) and work beside a running console.

#include <memory>
#include <optional>
#include <string>

namespace velmora::device {

// The viewer a console drives, as far as its lock is concerned.
struct ConsoleLockTarget {
    std::string kind;    // "sim", "ppdev" or "inpout"
    std::string viewer;  // sim: the state file; ppdev: the device; inpout: empty

    // The viewer in words, for messages: "the simulated viewer /run/v".
    std::string description() const;
};

// The viewer that a value of VELMORA_PORT (nullptr or empty: this system's
// default) makes a console drive; nothing for a port this build cannot bind,
// which drives no viewer. Read with resolve_port_choice(), as binding reads
// it. A relative path is taken from the current folder, as binding takes it.
std::optional<ConsoleLockTarget> console_lock_target(const char* choice);

// How one try at the lock went.
struct ConsoleLockTry {
    std::shared_ptr<void> hold;  // the lock, held until the last copy goes; null when not taken
    std::optional<long> holder;  // not taken: the process id of the console that holds it, when known
    std::string problem;         // the lock could not be tried at all (a folder or file refused), in words

    bool taken() const { return hold != nullptr; }
    bool busy() const { return !taken() && problem.empty(); }
};

// Tries once, without waiting.
ConsoleLockTry try_console_lock(const ConsoleLockTarget& target);

// Where the lock lives: the lock file on POSIX, the mutex's name on Windows.
std::string console_lock_place(const ConsoleLockTarget& target);

}  // namespace velmora::device
