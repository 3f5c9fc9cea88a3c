/*
 * Turns the key and value entries of one settings section into a PjlinkSettings, or into default
 * settings and one message. Each entry is checked for repetition, parsed by the helper for its key
 * and stored; the first bad one ends the reading. Whether a password may stand in this file is
 * decided after the loop, when the whole section is known. server_options then carries the network
 * part of the result over to the server.
 */
#include "remote/pjlink_settings.h"

#include <asio/ip/address.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace velmora::remote {

namespace {

constexpr std::size_t kLongestPassword = 32;
constexpr std::size_t kLongestName = 64;
constexpr const char* kStaysOff = "; the PJLink remote control stays off";

std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7f become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<bool> parse_switch(const std::string& value)
{
    const std::string word = lower(value);
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    return std::nullopt;
}

std::optional<std::uint16_t> parse_port(const std::string& value)
{
    // Five digits at most keep std::stol from overflowing, and the digit test shuts out the signs
    // and spaces it would accept. "00080" passes as 80; "70000" gets through here and fails the
    // range check below.
    if (value.empty() || value.size() > 5 ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const long number = std::stol(value);
    if (number < 1 || number > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

bool valid_password(const std::string& value)
{
    // The test against 0x80 keeps the answer the same in a locale whose isalnum also accepts
    // higher bytes.
    return !value.empty() && value.size() <= kLongestPassword &&
           std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) && c < 0x80; });
}

bool valid_name(const std::string& value)
{
    // An empty name passes, and so do bytes from 0x80 up, so UTF-8 text is allowed; the limit
    // counts bytes, not characters.
    return value.size() <= kLongestName &&
           std::none_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::string octal(unsigned mode)
{
    // The mask drops the file type bits, so 0100644 prints as 0644, and leaves at most four
    // digits, which fit with the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

}  // namespace

PjlinkSettingsReading read_pjlink_settings(const std::vector<SettingEntry>& section, const std::string& fileName,
                                           bool openToOthers, unsigned mode)
{
    PjlinkSettingsReading reading;
    PjlinkSettings& settings = reading.settings;
    std::vector<std::string> seen;
    // Entries before the bad one are already stored, so the settings are reset as well: "enabled =
    // yes" followed by a bad port must not leave enabled true.
    const auto refuse = [&](const SettingEntry& entry, const std::string& what) {
        reading.message = fileName + ", line " + std::to_string(entry.line) + ": " + what + kStaysOff;
        reading.settings = PjlinkSettings{};
        return reading;
    };
    for (const SettingEntry& entry : section) {
        if (std::find(seen.begin(), seen.end(), entry.key) != seen.end())
            return refuse(entry, "\"" + entry.key +
                                     "\" given a second time (an indented line continues the one "
                                     "before)");
        seen.push_back(entry.key);
        if (entry.key == "enabled") {
            const std::optional<bool> enabled = parse_switch(entry.value);
            if (!enabled)
                return refuse(entry, "enabled is \"" + entry.value + "\", not yes or no");
            settings.enabled = *enabled;
        } else if (entry.key == "address") {
            // The overload with an error code reports bad text instead of throwing. IPv6 addresses
            // pass too; host names fail, as nothing is looked up.
            asio::error_code error;
            asio::ip::make_address(entry.value, error);
            if (error)
                return refuse(entry, "address \"" + entry.value + "\" is not an IP address (such as 192.168.1.20)");
            settings.address = entry.value;
        } else if (entry.key == "port") {
            const std::optional<std::uint16_t> port = parse_port(entry.value);
            if (!port)
                return refuse(entry, "port \"" + entry.value + "\" is not a port number (1 to 65535)");
            settings.port = *port;
        } else if (entry.key == "password") {
            // The value itself is never repeated in a message.
            if (!valid_password(entry.value))
                return refuse(entry, "the password must be 1 to 32 letters and digits");
            settings.password = entry.value;
        } else if (entry.key == "name") {
            if (!valid_name(entry.value))
                return refuse(entry, "the name must be at most 64 bytes without control characters");
            settings.name = entry.value;
        } else {
            return refuse(entry, "unknown key \"" + entry.key +
                                     "\" in [pjlink] (enabled, address, port, password and name are known)");
        }
    }
    // Checked after the loop so that the order of the keys does not matter. It also applies when
    // enabled is no.
    if (!settings.password.empty() && openToOthers) {
        reading.message = fileName + " holds a password and other users may read it (mode " + octal(mode) +
                          "): allow only its owner (chmod 600 " + fileName + ")" + kStaysOff;
        reading.settings = PjlinkSettings{};
    }
    return reading;
}

// enabled and name are not carried over; the caller has to read them from the settings itself.
ServerOptions server_options(const PjlinkSettings& settings)
{
    ServerOptions options;
    options.address = settings.address;
    options.port = settings.port;
    options.password = settings.password;
    return options;
}

}  // namespace velmora::remote
