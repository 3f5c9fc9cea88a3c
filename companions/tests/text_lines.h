#pragma once
// A program's output as lines, for the tests that run the programs (with and
// without GoogleTest).

#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace velmora::testing
