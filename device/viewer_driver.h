#pragma once
// The simulated viewer as a program drives it, over any DrumStore: the two
// registers, the clock time that every register access costs (like a real
// port, and so that a loop polling the zero sensor ends in virtual time
// too), the helpers for people and scripts, and the hold of the viewer for
// one port sequence. bind_viewer() gives it the port's shape: the register
// map, reads that may fail, the claim.
//
// SimulatedViewer (the state file) and MemoryViewer (the engine's tests and
// the soak) are this driver over their stores: the tests drive a port of the
// very shape that the programs drive.

#include "core/clock.h"
#include "device/drum_model.h"
#include "device/drum_store.h"
#include "device/port_library.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora::device {

class ViewerDriver {
public:
    static constexpr int kMotorStepMs = DrumModel::kMotorStepMs;
    static constexpr Micros kDefaultAccessCost{100};  // per register access

    ViewerDriver(std::unique_ptr<DrumStore> store, Clock& clock, Micros accessCost = kDefaultAccessCost);
    virtual ~ViewerDriver();
    ViewerDriver(const ViewerDriver&) = delete;
    ViewerDriver& operator=(const ViewerDriver&) = delete;

    // The two registers. Each access costs the access time on the clock.
    std::uint8_t readStatus();
    void writeData(std::uint8_t value);

    // For people, scripts and tests; these cost no clock time. reset()
    // throws std::invalid_argument for a drum that cannot be.
    void reset(int slides, int slide);
    ViewerState state();
    // The visitor holds a button for `ms` milliseconds from now (0 releases it).
    void press(HandButton button, int ms);
    void release(HandButton button) { press(button, 0); }

    // Holds the viewer for one port sequence of this program: the sequences
    // of other holders wait until the hold goes (at most kPortClaimLimit of
    // `clock`, watching `stop`). Accesses that only look or press buttons
    // never wait for it.
    PortClaim claimSequence(Clock& clock, const StopRequested& stop);

    // The data bits that leave the program: the lamp and the motor. The
    // others (the select lines of the language buttons) only steer this
    // program's own reads of the status register, so they stay here and a
    // button scan writes nothing to the store.
    static constexpr std::uint8_t kSharedDataBits = kLampBit | kMotorBit;

private:
    // The drum as this program sees it: the store's, with its own select lines.
    DrumModel look(std::int64_t nowUs);
    // One access's time on the clock; on a real clock gathered up to its
    // shortest worthwhile pause, so that a poll of nine accesses pauses
    // about once rather than nine times.
    void passAccessTime()
    {
        if (gatherAccessTime_)
            passGatheredAccessTime();
        else
            clock_.sleep(accessCost_);
    }
    void passGatheredAccessTime();

    std::unique_ptr<DrumStore> store_;
    Clock& clock_;
    Micros accessCost_;
    // Whether one access's pause is too short to be worth taking on its
    // own (a real clock); in virtual time every access pauses, for nothing.
    bool gatherAccessTime_;
    std::mutex mutex_;              // one look or change at a time: a window looks while the engine drives
    std::uint8_t ownDataBits_ = 0;  // the data bits outside kSharedDataBits, as last written
    Micros accessTimeOwed_{0};      // under mutex_: access time not paused yet
};

// A port on `viewer`: only the status register is there to read (any other
// address reads as an unconnected bus, all ones) and only the data register
// reaches the viewer. A store that breaks while in use (a state file
// removed, or garbage written into it) behaves like a viewer that was
// unplugged: reads fail, as checked reads, and writes go nowhere, said once
// on stderr. The entries never throw into the show.
PortLibrary bind_viewer(std::shared_ptr<ViewerDriver> viewer);

// Tries `attempt` until it succeeds, looking again every millisecond of
// `clock`, for at most kPortClaimLimit. False when the time ran out, or when
// `stop` asked to end the wait (`stopped` says which).
bool wait_for_hold(Clock& clock, const StopRequested& stop, bool& stopped, const std::function<bool()>& attempt);

}  // namespace velmora::device
