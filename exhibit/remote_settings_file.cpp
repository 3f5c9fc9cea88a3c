#include "exhibit/remote_settings_file.h"

#ifdef VELMORA_HAVE_EXHIBIT_FILE
#include "config/exhibit_file.h"
#endif

namespace velmora::exhibit {

#ifdef VELMORA_HAVE_EXHIBIT_FILE

RemoteSettingsReading read_remote_settings(const std::filesystem::path& folder)
{
    RemoteSettingsReading reading;
    const config::ExhibitFile file = config::read_exhibit_file(folder / config::kExhibitFileName);
    if (!file.found)
        return reading;
    if (!file.error.empty()) {
        reading.message = file.error + "; the remote control is off";
        return reading;
    }
    std::vector<remote::SettingEntry> section;
    for (const config::ExhibitEntry& entry : file.section(remote::kPjlinkSection))
        section.push_back({entry.key, entry.value, entry.line});
    const remote::PjlinkSettingsReading read =
        remote::read_pjlink_settings(section, file.name, file.openToOthers, file.mode);
    reading.settings = read.settings;
    reading.message = read.message;
    return reading;
}

#else

RemoteSettingsReading read_remote_settings(const std::filesystem::path& /*folder*/)
{
    RemoteSettingsReading reading;
    reading.message = "velmora-exhibit.ini cannot be read in this build: the remote control is off";
    return reading;
}

#endif

}  // namespace velmora::exhibit
