// viewer_stats: the operator's report of the visitor statistics, the lamp
// and the motor, with CSV and chart exports and the lamp's commands.

#include <iostream>

#include "stats/tool/viewer_stats.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return velmora::stats::tool::run_viewer_stats(args, std::cout, std::cerr,
                                                  velmora::stats::tool::system_environment());
}
