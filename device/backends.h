#pragma once
// The port back-ends behind bind_port_library(). Each returns a PortLibrary
// whose `problem` says, for a person, why it is incomplete.

#include "core/clock.h"
#include "device/port_library.h"

#include <string>

namespace velmora::device {

// Windows: "INPOUT32.DLL" by its bare name, entry points "Inp32" and "Out32".
PortLibrary bind_inpout32();
// Linux: a parallel-port device such as /dev/parport0, claimed for the
// process (PPCLAIM), data written with PPWDATA, status read with PPRSTATUS.
PortLibrary bind_ppdev(const std::string& device);
// The simulated viewer with its state in `path` (empty: the default file).
PortLibrary bind_simulated_viewer(const std::string& path, Clock& clock);

}  // namespace velmora::device
