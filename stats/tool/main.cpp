// viewer_stats: the operator's report of the visitor statistics, the lamp
// and the motor, with CSV and chart exports and the lamp's commands.

#include <iostream>

#include "stats/tool/viewer_stats.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The CSV's CRLF line ends as written, not doubled by text mode.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    using namespace velmora::stats::tool;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int exit_code = run_viewer_stats(args, std::cout, std::cerr, system_environment());
    // A report lost on the way (a full disk behind a redirection) is no success.
    if (!std::cout.flush()) {
        std::cerr << "viewer_stats: cannot write to standard output\n";
        return exit_code == exit_ok ? exit_write_failed : exit_code;
    }
    return exit_code;
}
