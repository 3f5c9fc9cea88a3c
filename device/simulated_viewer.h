#pragma once
// A physical model of the viewer, for running and testing without hardware.
//
// Its state lives in one small file, so the console program, the
// single-action programs, the viewer window and `viewer_sim` all drive and
// see the same viewer. There is no background process: the drum's motion is
// worked out from the clock at every access, under an exclusive file lock, so
// several processes may use it at once. Every register access costs a little
// of the clock's time, like a real port does, which also lets a loop that
// polls the zero sensor end in virtual time.

#include "core/clock.h"
#include "device/drum_model.h"
#include "device/port_library.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::device {

class SimulatedViewer {
public:
    static constexpr int kMotorStepMs = DrumModel::kMotorStepMs;
    static constexpr Micros kDefaultAccessCost{100};   // per register access

    // Opens (creating when absent, as a fresh 10-slide viewer at zero) the
    // state file at `path`, with its lock file `path`.lock beside it. Throws
    // std::runtime_error with a readable reason when the file cannot be
    // opened or holds no viewer, when it or its lock file is not a plain file
    // (symbolic links included), or when its folder may be written by other
    // users. A lock that another program holds is waited for at most
    // kPortClaimLimit, then refused the same way.
    SimulatedViewer(std::string path, Clock& clock, Micros accessCost = kDefaultAccessCost);
    ~SimulatedViewer();
    SimulatedViewer(const SimulatedViewer&) = delete;
    SimulatedViewer& operator=(const SimulatedViewer&) = delete;

    // The two registers.
    std::uint8_t readStatus();
    void writeData(std::uint8_t value);

    // For people and scripts.
    void reset(int slides, int slide);
    ViewerState state();
    // The visitor holds a button for `ms` milliseconds from now (0 releases it).
    void press(HandButton button, int ms);
    void release(HandButton button) { press(button, 0); }

    // Holds the viewer for one port sequence of this program: the sequences
    // of other programs wait until the hold goes (at most kPortClaimLimit).
    // Accesses that only look or press buttons never wait for it.
    PortClaim claimSequence(Clock& clock, const StopRequested& stop);

    const std::string& path() const { return path_; }

    // The state file used when VELMORA_PORT names none: under
    // $XDG_RUNTIME_DIR, else the temporary folder.
    static std::string defaultPath();

private:
    struct Impl;
    std::string path_;
    Clock& clock_;
    Micros accessCost_;
    Impl* impl_;
};

}  // namespace velmora::device
