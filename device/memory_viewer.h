#pragma once
// The simulated viewer's physics held in memory, for one process: the engine's
// tests and the soak run thousands of presentations through it without the
// cost of a shared file. Register accesses cost the same clock time as on the
// file-backed viewer, so polling loops end in virtual time alike.

#include "core/clock.h"
#include "device/drum_model.h"
#include "device/port_library.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace velmora::device {

class MemoryViewer {
public:
    static constexpr Micros kDefaultAccessCost{100};  // per register access

    // A fresh 10-slide viewer at zero.
    explicit MemoryViewer(Clock& clock, Micros accessCost = kDefaultAccessCost);

    // The two registers.
    std::uint8_t readStatus();
    void writeData(std::uint8_t value);

    // For tests, as on the file-backed viewer.
    void reset(int slides, int slide);
    ViewerState state();
    void press(HandButton button, int ms);
    void release(HandButton button) { press(button, 0); }

private:
    // Brings the physics up to now, under the lock.
    DrumModel& current();

    Clock& clock_;
    Micros accessCost_;
    std::mutex mutex_;
    DrumModel drum_;
};

// A port whose status and data registers are `viewer`'s.
PortLibrary bind_memory_viewer(std::shared_ptr<MemoryViewer> viewer);

}  // namespace velmora::device
