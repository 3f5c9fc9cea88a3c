#pragma once
// A physical model of the viewer, for running and testing without hardware.
//
// Its state lives in one small file, so the console program, the
// single-action programs, the viewer window and `viewer_sim` all drive and
// see the same viewer. There is no background process: the drum's motion is
// worked out from the clock at every access, under an exclusive file lock, so
// several processes may use it at once. It is the viewer's driver
// (viewer_driver.h) over that file; the file's text is viewer_state_file.h's.

#include "core/clock.h"
#include "device/drum_model.h"
#include "device/port_library.h"
#include "device/viewer_driver.h"

#include <string>

namespace velmora::device {

class SimulatedViewer : public ViewerDriver {
public:
    // Opens (creating when absent, as a fresh 10-slide viewer at zero) the
    // state file at `path` (empty: the default file), with its lock file
    // `path`.lock beside it. Throws std::runtime_error with a readable reason
    // when the file cannot be opened or holds no viewer, when it or its lock
    // file is not a plain file (symbolic links included), or when its folder
    // may be written by other users. A lock that another program holds is
    // waited for at most kPortClaimLimit, then refused the same way.
    SimulatedViewer(std::string path, Clock& clock, Micros accessCost = kDefaultAccessCost);

    const std::string& path() const { return path_; }

    // The state file used when VELMORA_PORT names none: under
    // $XDG_RUNTIME_DIR, else the temporary folder.
    static std::string defaultPath();

private:
    struct OpenedFile;
    static OpenedFile openStateFile(std::string path, Clock& clock);
    SimulatedViewer(OpenedFile opened, Clock& clock, Micros accessCost);

    std::string path_;
};

}  // namespace velmora::device
