#pragma once
// viewer_stats's command line, read into what to do.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::stats::tool {

// A command line that cannot be carried out as written.
struct UsageError {
    std::string message;
};

enum class Action { Report, LampReplaced, LampSettings, Backup, Check, Help, Version };

struct CommandLine {
    Action action = Action::Report;
    std::optional<std::filesystem::path> database;
    std::optional<std::string> from;  // 'YYYY-MM-DD', checked
    std::optional<std::string> to;
    std::optional<std::string> csv;                      // a file name or "-" for standard output
    std::optional<std::string> days_csv;                 // the same, for the days' hours
    std::optional<std::filesystem::path> opening_hours;  // an exhibit's settings file
    std::optional<std::filesystem::path> chart;
    std::optional<double> rated_hours;  // lamp-settings
    std::optional<double> warning_hours;
    std::optional<std::filesystem::path> backup;  // backup: the copy's file
};

// Reads the arguments after the program's name. Options take their value as
// the next argument or after '='; an option given twice keeps the last.
// Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace velmora::stats::tool
