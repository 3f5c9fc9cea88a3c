#include "exhibit/exhibit_settings_file.h"

#include <system_error>

namespace velmora::exhibit {

#ifdef VELMORA_HAVE_EXHIBIT_FILE

ExhibitSection read_exhibit_section(const std::filesystem::path& folder, std::string_view section,
                                    std::string_view feature)
{
    ExhibitSection read;
    const config::ExhibitFile file = config::read_exhibit_file(folder / config::kExhibitFileName);
    read.fileName = file.name;
    if (!file.found)
        return read;
    if (!file.error.empty()) {
        read.message = file.error + "; " + std::string(feature) + " is off";
        return read;
    }
    read.entries = file.section(section);
    read.openToOthers = file.openToOthers;
    read.mode = file.mode;
    return read;
}

#else

ExhibitSection read_exhibit_section(const std::filesystem::path& folder, std::string_view /*section*/,
                                    std::string_view feature)
{
    ExhibitSection read;
    read.fileName = config::kExhibitFileName;
    std::error_code error;
    if (!std::filesystem::exists(folder / config::kExhibitFileName, error))
        return read;  // nothing asked for, nothing to say
    read.message =
        std::string(config::kExhibitFileName) + " cannot be read in this build: " + std::string(feature) + " is off";
    return read;
}

#endif

}  // namespace velmora::exhibit
