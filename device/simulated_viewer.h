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

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::device {

class SimulatedViewer {
public:
    static constexpr int kMotorStepMs = DrumModel::kMotorStepMs;
    static constexpr Micros kDefaultAccessCost{100};   // per register access

    // Opens (creating when absent, as a fresh 10-slide viewer at zero) the
    // state file at `path`. Throws std::runtime_error with a readable reason
    // when the file cannot be opened or holds no viewer.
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
