#include "exhibit/remote_settings_file.h"

#include "exhibit/exhibit_settings_file.h"

namespace velmora::exhibit {

RemoteSettingsReading read_remote_settings(const std::filesystem::path& folder)
{
    RemoteSettingsReading reading;
    const ExhibitSection read = read_exhibit_section(folder, remote::kPjlinkSection, "the remote control");
    reading.message = read.message;
    if (read.entries.empty())
        return reading;
    std::vector<remote::SettingEntry> section;
    for (const config::ExhibitEntry& entry : read.entries)
        section.push_back({entry.key, entry.value, entry.line});
    const remote::PjlinkSettingsReading settings =
        remote::read_pjlink_settings(section, read.fileName, read.openToOthers, read.mode);
    reading.settings = settings.settings;
    reading.message = settings.message;
    return reading;
}

}  // namespace velmora::exhibit
