#pragma once
// File names travel through the program as UTF-8 text (the configuration
// file, the track table, the command line once read). These turn them into
// the system's own names: on Windows, wide (UTF-16) paths, so that a file
// named with letters outside the ANSI code page opens too.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

inline std::filesystem::path path_from_utf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace velmora
