#pragma once
// A tiny self-test harness for the Windows test programs (GoogleTest is not
// built for mingw here): CHECK records a pass or a failure with its place and
// goes on; finish() prints "N passed, N failed" as the last line and gives the
// exit code.

#include <cstdio>
#include <string>

namespace self_test {

inline int& passed()
{
    static int count = 0;
    return count;
}

inline int& failed()
{
    static int count = 0;
    return count;
}

inline bool check(bool condition, const char* what, const std::string& detail, const char* file, int line)
{
    if (condition) {
        ++passed();
    } else {
        ++failed();
        std::printf("FAILED %s:%d: %s%s%s\n", file, line, what, detail.empty() ? "" : " -- ", detail.c_str());
        std::fflush(stdout);
    }
    return condition;
}

inline int finish()
{
    std::printf("%d passed, %d failed\n", passed(), failed());
    std::fflush(stdout);
    return failed() == 0 && passed() > 0 ? 0 : 1;
}

}  // namespace self_test

#define CHECK(condition) self_test::check((condition), #condition, std::string(), __FILE__, __LINE__)
#define CHECK_MSG(condition, detail) self_test::check((condition), #condition, (detail), __FILE__, __LINE__)
