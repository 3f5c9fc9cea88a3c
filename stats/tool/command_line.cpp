#include "stats/tool/command_line.h"

#include <cstddef>
#include <utility>

#include "stats/lamp_settings.h"
#include "stats/report.h"

namespace velmora::stats::tool {

namespace {

// Walks the arguments, splitting "--name=value" into name and value.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }

    std::string take()
    {
        const std::string& arg = args_[next_++];
        const std::size_t equals = arg.find('=');
        if (arg.starts_with("--") && equals != std::string::npos) {
            pending_value_ = arg.substr(equals + 1);
            return arg.substr(0, equals);
        }
        return arg;
    }

    std::string value(const std::string& option)
    {
        if (pending_value_)
            return *std::exchange(pending_value_, std::nullopt);
        if (next_ >= args_.size())
            throw UsageError{option + " needs a value"};
        return args_[next_++];
    }

    // An option given "--flag=value" that takes no value.
    void refuse_value(const std::string& option)
    {
        if (pending_value_)
            throw UsageError{option + " takes no value"};
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    std::optional<std::string> pending_value_;
};

std::string checked_date(const std::string& option, const std::string& text)
{
    if (!parse_date(text))
        throw UsageError{option + " wants a date as YYYY-MM-DD, not \"" + text + "\""};
    return text;
}

double checked_hours(const std::string& option, const std::string& text)
{
    const std::optional<double> hours = parse_hours(text);
    if (!hours || *hours <= 0.0)
        throw UsageError{option + " wants a positive number of hours such as 1000 or 850.5, not \"" + text + "\""};
    return *hours;
}

void set_action(CommandLine& command, Action action, const std::string& word)
{
    if (command.action != Action::Report)
        throw UsageError{"one command at a time: \"" + word + "\" comes after another"};
    command.action = action;
}

// The options that belong to one action only are refused with the others.
void check_combination(const CommandLine& command)
{
    const bool report_options =
        command.from || command.to || command.csv || command.days_csv || command.chart || command.opening_hours;
    const bool lamp_options = command.rated_hours || command.warning_hours;
    if (command.action != Action::Report && report_options)
        throw UsageError{
            "--from, --to, --csv, --days-csv, --chart and --opening-hours belong to the report, not to a command"};
    if (command.action != Action::LampSettings && lamp_options)
        throw UsageError{"--rated and --warning belong to the lamp-settings command"};
    if (command.action == Action::LampSettings && !lamp_options)
        throw UsageError{"lamp-settings: give --rated HOURS, --warning HOURS or both"};
    if (command.from && command.to && *command.from > *command.to)
        throw UsageError{"--from " + *command.from + " comes after --to " + *command.to};
    if (command.csv && command.csv->empty())
        throw UsageError{"--csv needs a file name, or - for standard output"};
    if (command.days_csv && command.days_csv->empty())
        throw UsageError{"--days-csv needs a file name, or - for standard output"};
    if (command.csv && command.days_csv && *command.csv == "-" && *command.days_csv == "-")
        throw UsageError{"--csv and --days-csv cannot both write to standard output"};
    if (command.chart && command.chart->empty())
        throw UsageError{"--chart needs a file name"};
    if (command.opening_hours && command.opening_hours->empty())
        throw UsageError{"--opening-hours needs a file name"};
}

CommandLine only(Action action)
{
    CommandLine command;
    command.action = action;
    return command;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args)
{
    CommandLine command;
    Arguments arguments(args);
    while (!arguments.done()) {
        const std::string arg = arguments.take();
        if (arg == "--help" || arg == "-h") {
            arguments.refuse_value(arg);
            return only(Action::Help);
        }
        if (arg == "--version") {
            arguments.refuse_value(arg);
            return only(Action::Version);
        }
        if (arg == "--db") {
            const std::string path = arguments.value(arg);
            if (path.empty())
                throw UsageError{"--db needs a file name"};
            command.database = std::filesystem::path(path);
        } else if (arg == "--from") {
            command.from = checked_date(arg, arguments.value(arg));
        } else if (arg == "--to") {
            command.to = checked_date(arg, arguments.value(arg));
        } else if (arg == "--csv") {
            command.csv = arguments.value(arg);
        } else if (arg == "--days-csv") {
            command.days_csv = arguments.value(arg);
        } else if (arg == "--opening-hours") {
            command.opening_hours = std::filesystem::path(arguments.value(arg));
        } else if (arg == "--chart") {
            command.chart = std::filesystem::path(arguments.value(arg));
        } else if (arg == "--rated") {
            command.rated_hours = checked_hours(arg, arguments.value(arg));
        } else if (arg == "--warning") {
            command.warning_hours = checked_hours(arg, arguments.value(arg));
        } else if (arg == "lamp-replaced") {
            set_action(command, Action::LampReplaced, arg);
        } else if (arg == "lamp-settings") {
            set_action(command, Action::LampSettings, arg);
        } else if (arg == "backup") {
            set_action(command, Action::Backup, arg);
            if (arguments.done())
                throw UsageError{"backup needs the file to copy the database to"};
            const std::string file = arguments.take();
            if (file.empty() || file.starts_with("-"))
                throw UsageError{"backup needs the file to copy the database to, not \"" + file + "\""};
            command.backup = std::filesystem::path(file);
        } else if (arg == "check") {
            set_action(command, Action::Check, arg);
        } else if (arg.starts_with("-") && arg != "-") {
            throw UsageError{"unknown option \"" + arg + "\""};
        } else {
            throw UsageError{"unknown command \"" + arg + "\""};
        }
    }
    check_combination(command);
    return command;
}

}  // namespace velmora::stats::tool
