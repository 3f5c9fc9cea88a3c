#pragma once
// The simulated viewer held in memory, for one process: the engine's tests
// and the soak run thousands of presentations through it without the cost of
// a shared file. It is the same driver as the viewer in a file
// (viewer_driver.h) over a store in memory: the same registers, the same
// access time, checked reads and a claim that holds it for one sequence.

#include "core/clock.h"
#include "device/port_library.h"
#include "device/viewer_driver.h"

#include <memory>

namespace velmora::device {

class MemoryViewer : public ViewerDriver {
public:
    // A fresh 10-slide viewer at zero.
    explicit MemoryViewer(Clock& clock, Micros accessCost = kDefaultAccessCost);
};

// A port on `viewer`, as bind_viewer() makes it.
PortLibrary bind_memory_viewer(std::shared_ptr<MemoryViewer> viewer);

}  // namespace velmora::device
