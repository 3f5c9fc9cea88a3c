#pragma once
// File names travel through the program as UTF-8 text (the configuration
// file, the track table, the command line once read). These turn them into
// the system's own names: on Windows, wide (UTF-16) paths, so that a file
// named with letters outside the ANSI code page opens too.

#include <cstdio>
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

// std::fopen for a UTF-8 name.
inline std::FILE* open_utf8_file(const std::string& name, const char* mode)
{
#ifdef _WIN32
    const std::string modeText(mode);
    return _wfopen(path_from_utf8(name).c_str(), std::wstring(modeText.begin(), modeText.end()).c_str());
#else
    return std::fopen(name.c_str(), mode);
#endif
}

}  // namespace velmora
