#pragma once
// The exhibit's settings file, velmora-exhibit.ini in the console's working
// folder, as each feature of the console reads its own section of it.

#include "config/exhibit_file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::exhibit {

struct ExhibitSection {
    std::vector<config::ExhibitEntry> entries;  // empty: no file, or no such section
    std::string fileName;                       // for messages
    bool openToOthers = false;                  // see config::ExhibitFile
    unsigned mode = 0;
    // For the terminal: the file could not be read (or not in this build),
    // ending in "; <feature> is off". Empty when all is well.
    std::string message;
};

// `feature` names what is off when the file cannot be read ("the remote
// control"). A missing file is no error.
ExhibitSection read_exhibit_section(const std::filesystem::path& folder, std::string_view section,
                                    std::string_view feature);

}  // namespace velmora::exhibit
