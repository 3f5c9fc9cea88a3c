#pragma once
// The exhibit's own settings file, velmora-exhibit.ini, beside
// Velmora_viewer.cfg: sections of "key = value" lines, read with inih. This
// reader knows no keys; each feature gives meaning to its own section
// (the PJLink remote control: remote/pjlink_settings.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::config {

inline constexpr const char* kExhibitFileName = "velmora-exhibit.ini";

struct ExhibitEntry {
    std::string section;  // as written between [ and ], "" before the first
    std::string key;
    std::string value;
    int line = 0;  // 1-based
};

struct ExhibitFile {
    std::string name;  // the file's name for messages
    bool found = false;
    std::vector<ExhibitEntry> entries;
    // "velmora-exhibit.ini, line 3: ..." for a line that is not "key = value"
    // nor a [section], or a file that cannot be read; empty when all is well.
    std::string error;
    // POSIX: the group or other users may read or write the file (its mode
    // is in mode). Windows has no such bits: always false there.
    bool openToOthers = false;
    unsigned mode = 0;

    // The entries of one section, in the file's order.
    std::vector<ExhibitEntry> section(std::string_view name) const;
};

// Reads text as the file `name` holds it.
ExhibitFile read_exhibit_text(std::string_view text, const std::string& name);

// Reads the file. A missing file is no error: found stays false.
ExhibitFile read_exhibit_file(const std::filesystem::path& path);

// The seam of each system (exhibit_file_posix.cpp, exhibit_file_windows.cpp):
// the file's bytes and who else may reach it, read from one open file.
struct ExhibitBytes {
    bool found = false;
    std::string error;  // why an existing file could not be read
    std::string bytes;
    bool openToOthers = false;
    unsigned mode = 0;
};
ExhibitBytes read_exhibit_bytes(const std::filesystem::path& path);

}  // namespace velmora::config
