#pragma once
// Paths handed over by CMake are absolute paths of the build machine. Under
// Wine on Linux they start with '/', which Windows would read as relative to
// the current drive; Wine's drive Z: is the Linux root, so say so.

#include <string>

inline std::string windows_path(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}
