#pragma once
// The meaning of the [pjlink] section of the exhibit's settings file
// (velmora-exhibit.ini, read by config/exhibit_file.h; the console hands
// its entries over as SettingEntry).
//
//   enabled   yes/no (also true/false, on/off, 1/0); default no
//   address   the IP address of the interface to listen on; default
//             127.0.0.1, this PC only: the remote control reaches the
//             network only where the exhibit names the interface for it
//   port      1..65535; default 4352
//   password  1..32 letters and digits; none: no authentication
//   name      what NAME ? answers, at most 64 bytes; default empty
//
// Anything wrong (an unknown key, a key given twice, a bad value, a
// password in a file that other users may read) leaves the remote control
// off with one message naming the file and the line; the rest of the
// exhibit's settings are not touched by it.

#include "remote/pjlink_server.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::remote {

inline constexpr const char* kPjlinkSection = "pjlink";

struct SettingEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct PjlinkSettings {
    bool enabled = false;
    std::string address = "127.0.0.1";
    std::uint16_t port = 4352;
    std::string password;
    std::string name;
};

struct PjlinkSettingsReading {
    PjlinkSettings settings;  // enabled only when all was well
    std::string message;      // empty when all was well; never holds the password
};

// fileName names the file in messages; openToOthers and mode say whether
// the group or other users may reach the file (POSIX mode bits).
PjlinkSettingsReading read_pjlink_settings(const std::vector<SettingEntry>& section, const std::string& fileName,
                                           bool openToOthers = false, unsigned mode = 0);

// The server's options for these settings (the times at their defaults).
ServerOptions server_options(const PjlinkSettings& settings);

}  // namespace velmora::remote
