#pragma once
// viewer_stats, the operator's command for the visitor statistics, as a
// function of its arguments and its surroundings so that tests run it whole.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "stats/tool/text_report.h"

namespace velmora::stats::tool {

// Exit codes, as --help and the manual page give them.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;       // anything not named below
inline constexpr int exit_usage = 2;         // a command line that cannot be carried out
inline constexpr int exit_no_database = 3;   // missing, unreadable or not a statistics database
inline constexpr int exit_write_failed = 4;  // an output file or the database could not be written
inline constexpr int exit_damaged = 5;       // check: the database is ours but damaged

// What the command takes from the computer, given by tests.
struct Environment {
    std::int64_t now_ms = 0;
    std::chrono::year_month_day today;
    TimeText time_text;
    std::optional<std::filesystem::path> default_database;
    // The exhibit's settings file for the opening hours when --opening-hours
    // is not given: velmora-exhibit.ini in $VELMORA_EXHIBIT_FOLDER, else in
    // ~/velmora-exhibit (the packaged console's folder).
    std::optional<std::filesystem::path> exhibit_file;
};

Environment system_environment();

// velmora-exhibit.ini in $VELMORA_EXHIBIT_FOLDER, else in ~/velmora-exhibit
// (%USERPROFILE% on Windows); nothing without either.
std::optional<std::filesystem::path> default_exhibit_file();

// Runs the command with the arguments after the program's name.
int run_viewer_stats(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const Environment& environment);

}  // namespace velmora::stats::tool
