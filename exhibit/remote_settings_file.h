#pragma once
// The remote control's settings as the console reads them: the [pjlink]
// section of velmora-exhibit.ini in the console's working folder.

#include "remote/pjlink_settings.h"

#include <filesystem>
#include <string>

namespace velmora::exhibit {

struct RemoteSettingsReading {
    remote::PjlinkSettings settings;  // enabled only when the file switches it on and all is well
    std::string message;              // for the terminal: the file, the line and what is wrong
};

// A missing file or section leaves the remote control off without a word.
// A build without the file's reader says so and leaves it off.
RemoteSettingsReading read_remote_settings(const std::filesystem::path& folder);

}  // namespace velmora::exhibit
