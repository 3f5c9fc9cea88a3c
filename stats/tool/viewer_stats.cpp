#include "stats/tool/viewer_stats.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/file_store.h"
#include "stats/lamp_settings.h"
#include "stats/local_time.h"
#include "stats/report.h"
#include "stats/schema.h"
#include "stats/tool/chart.h"
#include "stats/tool/command_line.h"
#include "stats/tool/csv_export.h"
#include "stats/tool/local_time.h"
#ifdef VELMORA_OPENING_HOURS
#include "stats/tool/opening_hours.h"
#endif

namespace velmora::stats::tool {

namespace {

constexpr int faults_shown = 10;
constexpr int days_in_a_week = 7;

const char* const help_text = "Usage: viewer_stats [--db PATH] [--from DATE] [--to DATE]\n"
                              "                    [--opening-hours FILE] [--csv FILE] [--days-csv FILE]\n"
                              "                    [--chart FILE.png]\n"
                              "  or:  viewer_stats [--db PATH] lamp-replaced\n"
                              "  or:  viewer_stats [--db PATH] lamp-settings [--rated HOURS] [--warning HOURS]\n"
                              "  or:  viewer_stats [--db PATH] backup FILE\n"
                              "  or:  viewer_stats [--db PATH] check\n"
                              "Reports what the slide viewer's console recorded: the presentations it ran\n"
                              "for visitors, the lamp's hours and the drum motor's steps, and its faults.\n"
                              "\n"
                              "Without a command it prints the totals of today and of the last 7 days\n"
                              "(presentations started, completed, abandoned, halted by a fault or\n"
                              "interrupted by a crash, a kill or a power cut; their mean duration; per\n"
                              "language and per hour), the presses that did nothing, day by day the hours\n"
                              "the show served visitors and the console ran (a day without visitors is\n"
                              "told from a day the exhibit was closed or down) with, when the exhibit has\n"
                              "opening hours, the hours they had it open and the show's hours within\n"
                              "them, the lamp and motor counters with the lamp warning, and the latest\n"
                              "faults with their source\n"
                              "(audio, port or drum). Dates and hours are\n"
                              "the computer's local time. Abandoned: ended by Stop show, by Start show or\n"
                              "by closing the console during the presentation.\n"
                              "\n"
                              "Options:\n"
                              "  --db PATH          the statistics database (default:\n"
                              "                     $XDG_STATE_HOME/velmora/statistics.db, or\n"
                              "                     ~/.local/state/velmora/statistics.db)\n"
                              "  --from DATE        the first day to report, YYYY-MM-DD (default: the first\n"
                              "                     day recorded when --to is given, else the week's first)\n"
                              "  --to DATE          the last day to report, YYYY-MM-DD (default: today)\n"
                              "  --csv FILE         writes the presentations of those days (the last 7 days\n"
                              "                     when neither --from nor --to is given) as CSV, one row\n"
                              "                     per date, hour and language with presentations; - writes\n"
                              "                     to standard output. Columns: date, hour, language (1-4,\n"
                              "                     or none for no sound track), started, completed,\n"
                              "                     abandoned, fault, interrupted, power_loss (written by\n"
                              "                     older consoles for interrupted), unfinished,\n"
                              "                     mean_duration_s. RFC 4180: comma-separated, CRLF line\n"
                              "                     ends, a header row.\n"
                              "  --days-csv FILE    writes the same days' hours as CSV, one row per date:\n"
                              "                     date, show_hours, console_hours, presentations,\n"
                              "                     starts, crashes and, with opening hours, open_hours\n"
                              "                     and show_open_hours; - writes to standard output\n"
                              "  --opening-hours FILE\n"
                              "                     the exhibit's settings file whose [schedule] section\n"
                              "                     gives the opening hours (default: velmora-exhibit.ini\n"
                              "                     in $VELMORA_EXHIBIT_FOLDER, else in ~/velmora-exhibit);\n"
                              "                     without one the opening hours are left out\n"
                              "  --chart FILE.png   draws the presentations started per hour of the day, as\n"
                              "                     bars stacked by language, over the same days, as a PNG\n"
                              "                     image (no display needed)\n"
                              "  --rated HOURS      lamp-settings: the lamp's rated life (default 1000)\n"
                              "  --warning HOURS    lamp-settings: the lamp's hours at which the console and\n"
                              "                     this report warn (default 900; at most the rated life)\n"
                              "  --help             shows this text and ends\n"
                              "  --version          shows the version and ends\n"
                              "\n"
                              "Commands:\n"
                              "  lamp-replaced      records a new lamp: the old lamp's hours are logged and\n"
                              "                     the current-lamp counter starts again from 0; the\n"
                              "                     lifetime counter goes on. Run it when the lamp has been\n"
                              "                     changed. With the console running, the lamp time it has\n"
                              "                     not yet saved (at most a minute) is added to the new lamp.\n"
                              "  lamp-settings      stores the rated life and the warning threshold; an\n"
                              "                     option left out keeps its present value\n"
                              "  backup FILE        copies the database to FILE as one consistent moment,\n"
                              "                     also while the console writes to it\n"
                              "  check              checks the database: SQLite's integrity check, that it\n"
                              "                     is a statistics database, and its schema version\n"
                              "\n"
                              "Written files replace an existing file only once they are complete. The\n"
                              "report, the exports, backup and check only read the database, also while\n"
                              "the console writes to it. Another program's SQLite file is refused and\n"
                              "left as it is.\n"
                              "\n"
                              "Exit status:\n"
                              "  0  done\n"
                              "  1  an unexpected failure\n"
                              "  2  wrong usage (an unknown option, a bad date or number, --from after --to)\n"
                              "  3  no statistics database at that place, or one that cannot be read\n"
                              "     (another program's file, or one of a newer version of this program)\n"
                              "  4  a file, standard output or the database could not be written; nothing\n"
                              "     was changed\n"
                              "  5  check: the database is a statistics database but damaged\n"
                              "\n"
                              "Example:\n"
                              "  viewer_stats --from 2026-05-01 --to 2026-05-31 --csv may.csv --chart may.png\n";

// A failure with its exit code and message.
struct Failure {
    int exit_code;
    std::string message;
};

std::string path_text(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

std::filesystem::path database_path(const CommandLine& command, const Environment& environment)
{
    if (command.database)
        return *command.database;
    if (environment.default_database)
        return *environment.default_database;
    throw Failure{exit_no_database, "no home folder to find the statistics database in; give --db PATH"};
}

// Opens the database as it is, never making one: a mistyped --db must not
// leave an empty database behind.
Database open_existing(const std::filesystem::path& path, Database::Access access)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw Failure{exit_no_database, path_text(path) + " is a folder, not a statistics database"};
    if (!std::filesystem::exists(path, error))
        throw Failure{exit_no_database, "no statistics database at " + path_text(path) +
                                            " (the console makes it when it first runs; --db names another)"};
    try {
        return Database::open(path, access);
    } catch (const DatabaseError& problem) {
        if (problem.kind() == DatabaseError::Kind::NotOurs || problem.kind() == DatabaseError::Kind::Newer)
            throw Failure{exit_no_database, problem.what()};
        const bool reading = access == Database::Access::ReadOnly;
        throw Failure{reading ? exit_no_database : exit_write_failed, "cannot " +
                                                                          std::string(reading ? "read " : "write to ") +
                                                                          path_text(path) + ": " + problem.what()};
    }
}

// A database for a command that writes: readable first (else exit 3), then
// writable (else exit 4).
Database open_for_writing(const std::filesystem::path& path)
{
    open_existing(path, Database::Access::ReadOnly);
    return open_existing(path, Database::Access::ReadWrite);
}

std::string why_unwritable(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return " (it is a folder)";
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, error))
        return " (no folder " + path_text(folder) + ")";
    return " (no permission, the disk full, or another program holds it)";
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    if (!files::replace_file(path, bytes))
        throw Failure{exit_write_failed,
                      "cannot write " + path_text(path) + why_unwritable(path) + "; any file there is unchanged"};
}

std::string days_title(const DateRange& days)
{
    if (days.first == days.last)
        return days.last;
    if (days.first.empty())
        return "up to " + days.last;
    return days.first + " to " + days.last;
}

DateRange chosen_days(const CommandLine& command, const Environment& environment)
{
    if (!command.from && !command.to)
        return days_ending(environment.today, days_in_a_week);
    // An open start: every day recorded up to the end.
    const DateRange days{command.from.value_or(""), command.to.value_or(date_text(environment.today))};
    if (days.first > days.last)
        throw UsageError{"--from " + days.first + " comes after today, " + days.last};
    return days;
}

void report_setting_problems(const LampSettings& settings, std::ostream& err)
{
    for (const std::string& problem : settings.problems)
        err << "viewer_stats: " << problem << '\n';
}

std::vector<PeriodReport> periods(Database& db, const CommandLine& command, const Environment& environment)
{
    if (command.from || command.to) {
        const DateRange days = chosen_days(command, environment);
        return {{"Chosen days", days, totals(db, days)}};
    }
    const DateRange today = days_ending(environment.today, 1);
    const DateRange week = days_ending(environment.today, days_in_a_week);
    return {{"Today", today, totals(db, today)}, {"Last 7 days", week, totals(db, week)}};
}

// The opening hours for the report, from the file named or the default one;
// an error in it is said and the report goes on without them.
struct OpeningHours {
    OpenSpans open;
    std::string file;
};

OpeningHours opening_hours(const CommandLine& command, const Environment& environment, std::ostream& err)
{
    const std::optional<std::filesystem::path> file =
        command.opening_hours ? command.opening_hours : environment.exhibit_file;
    if (!file)
        return {};
#ifdef VELMORA_OPENING_HOURS
    OpeningHoursFile read = read_opening_hours(*file, command.opening_hours.has_value());
    for (const std::string& error : read.errors)
        err << "viewer_stats: " << error << '\n';
    if (!read.open)
        return {};
    return {std::move(read.open), path_text(*file)};
#else
    if (command.opening_hours)
        err << "viewer_stats: this build cannot read the exhibit's settings file; the report goes on without the "
               "opening hours\n";
    return {};
#endif
}

void print_report(Database& db, const std::filesystem::path& path, const CommandLine& command,
                  const Environment& environment, std::ostream& out, std::ostream& err)
{
    ReportData data{
        path_text(path), periods(db, command, environment), lamp_status(db), recent_faults(db, faults_shown), {}, {}};
    OpeningHours hours = opening_hours(command, environment, err);
    data.availability = availability(db, data.periods.back().days, hours.open);
    data.opening_hours_file = std::move(hours.file);
    report_setting_problems(data.lamp.settings, err);
    out << text_report(data, environment.time_text);
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// An export written over the database, or both exports into one file, would
// lose what was there.
void refuse_clashing_outputs(const CommandLine& command, const std::filesystem::path& database)
{
    std::vector<std::pair<std::string, std::filesystem::path>> outputs;
    if (command.csv && *command.csv != "-")
        outputs.emplace_back("--csv", *command.csv);
    if (command.days_csv && *command.days_csv != "-")
        outputs.emplace_back("--days-csv", *command.days_csv);
    if (command.chart)
        outputs.emplace_back("--chart", *command.chart);
    for (const auto& [option, output] : outputs) {
        if (same_file(output, database))
            throw UsageError{path_text(output) + " is the statistics database; choose another file"};
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (outputs[i].second == outputs[j].second || same_file(outputs[i].second, outputs[j].second))
                throw UsageError{outputs[i].first + " and " + outputs[j].first + " name the same file"};
}

// A CSV to its file, or to standard output for "-".
void write_csv(const std::string& destination, const std::string& csv, std::ostream& out)
{
    if (destination == "-")
        out << csv;
    else
        write_file(std::filesystem::path(destination), csv);
}

void export_files(Database& db, const CommandLine& command, const Environment& environment, std::ostream& out,
                  std::ostream& err)
{
    const DateRange days = chosen_days(command, environment);
    const std::vector<HourlyRow> rows = hourly_rows(db, days);
    if (command.csv)
        write_csv(*command.csv, csv_text(rows), out);
    if (command.days_csv) {
        const OpeningHours hours = opening_hours(command, environment, err);
        write_csv(*command.days_csv, days_csv_text(availability(db, days, hours.open), bool(hours.open)), out);
    }
    if (command.chart)
        write_file(*command.chart, chart_png(started_by_hour_and_language(rows), days_title(days)));
}

int report(const CommandLine& command, const Environment& environment, std::ostream& out, std::ostream& err)
{
    const std::filesystem::path path = database_path(command, environment);
    Database db = open_existing(path, Database::Access::ReadOnly);
    refuse_clashing_outputs(command, path);
    try {
        if (command.csv || command.days_csv || command.chart)
            export_files(db, command, environment, out, err);
        else
            print_report(db, path, command, environment, out, err);
    } catch (const DatabaseError& problem) {
        throw Failure{exit_no_database, "cannot read " + path_text(path) + ": " + problem.what()};
    }
    return exit_ok;
}

int lamp_replaced(const CommandLine& command, const Environment& environment, std::ostream& out)
{
    Database db = open_for_writing(database_path(command, environment));
    try {
        const std::int64_t old_ms = record_lamp_replaced(db, environment.now_ms);
        const LampStatus lamp = lamp_status(db);
        out << "New lamp recorded. The old lamp burnt " << decimal_text(lamp_hours(old_ms), 1)
            << " h; the current lamp counts from 0 h (all lamps together: " << decimal_text(lamp.lifetimeHours(), 1)
            << " h).\n";
    } catch (const DatabaseError& problem) {
        throw Failure{exit_write_failed, std::string(problem.what()) + "; no lamp change was recorded"};
    }
    return exit_ok;
}

int change_lamp_settings(const CommandLine& command, const Environment& environment, std::ostream& out,
                         std::ostream& err)
{
    Database db = open_for_writing(database_path(command, environment));
    try {
        const LampSettings present = lamp_settings(db);
        report_setting_problems(present, err);
        const double rated = command.rated_hours.value_or(present.rated_hours);
        const double warning = command.warning_hours.value_or(present.warning_hours);
        set_lamp_settings(db, rated, warning);
        out << "Lamp: rated life " << hours_text(rated) << " h, warning at " << hours_text(warning) << " h.\n";
    } catch (const std::invalid_argument& problem) {
        throw Failure{exit_usage, std::string("lamp-settings: ") + problem.what() + "; nothing was changed"};
    } catch (const DatabaseError& problem) {
        throw Failure{exit_write_failed, std::string(problem.what()) + "; nothing was changed"};
    }
    return exit_ok;
}

int backup(const CommandLine& command, const Environment& environment, std::ostream& out)
{
    const std::filesystem::path path = database_path(command, environment);
    Database db = open_existing(path, Database::Access::ReadOnly);
    const std::filesystem::path& copy = *command.backup;
    if (same_file(copy, path))
        throw UsageError{path_text(copy) + " is the statistics database; choose another file"};
    std::string bytes;
    try {
        bytes = consistent_copy(db);
    } catch (const DatabaseError& problem) {
        throw Failure{exit_no_database, "cannot read " + path_text(path) + ": " + problem.what()};
    }
    write_file(copy, bytes);
    out << "Copied " << path_text(path) << " to " << path_text(copy) << " (" << bytes.size() << " bytes).\n";
    return exit_ok;
}

std::string made_by(const DatabaseIdentity& identity)
{
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(identity.applicationId));
    switch (identity.kind) {
    case DatabaseIdentity::Kind::Ours:
    case DatabaseIdentity::Kind::Newer:
        return std::string("this system (application id ") + id + ")";
    case DatabaseIdentity::Kind::Unmarked:
        return "an earlier console (no application id; the console marks it when it next starts)";
    case DatabaseIdentity::Kind::Empty:
        return "nobody yet: the file holds no tables";
    case DatabaseIdentity::Kind::Foreign:
        break;
    }
    return std::string("another program (application id ") + id + "): not a statistics database";
}

std::string schema_text(const DatabaseIdentity& identity)
{
    const std::string version = std::to_string(identity.userVersion);
    if (identity.kind == DatabaseIdentity::Kind::Newer)
        return version + ", newer than this program's " + std::to_string(schema_version);
    if (identity.kind != DatabaseIdentity::Kind::Ours && identity.kind != DatabaseIdentity::Kind::Unmarked)
        return version;
    if (identity.userVersion < schema_version)
        return version + " (the console brings it to " + std::to_string(schema_version) + " when it next starts)";
    return version + " (current)";
}

// Looks at the file as it is, whoever made it, and changes nothing.
int check(const CommandLine& command, const Environment& environment, std::ostream& out)
{
    const std::filesystem::path path = database_path(command, environment);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw Failure{exit_no_database, "no statistics database at " + path_text(path)};
    try {
        Database db = Database::openAsIs(path);
        const DatabaseIdentity identity = identify(db);
        const std::vector<std::string> problems = integrity_problems(db);
        out << path_text(path) << '\n';
        out << "  integrity      " << (problems.empty() ? "ok" : "DAMAGED") << '\n';
        for (const std::string& problem : problems)
            out << "    " << problem << '\n';
        out << "  made by        " << made_by(identity) << '\n';
        out << "  schema         " << schema_text(identity) << '\n';
        const bool ours =
            identity.kind == DatabaseIdentity::Kind::Ours || identity.kind == DatabaseIdentity::Kind::Unmarked;
        if (!ours)
            return exit_no_database;
        return problems.empty() ? exit_ok : exit_damaged;
    } catch (const DatabaseError& problem) {
        throw Failure{exit_no_database, "cannot read " + path_text(path) + ": " + problem.what()};
    }
}

int carry_out(const CommandLine& command, const Environment& environment, std::ostream& out, std::ostream& err)
{
    switch (command.action) {
    case Action::Help:
        out << help_text;
        return exit_ok;
    case Action::Version:
        out << "viewer_stats " << VELMORA_VERSION << '\n';
        return exit_ok;
    case Action::Report:
        return report(command, environment, out, err);
    case Action::LampReplaced:
        return lamp_replaced(command, environment, out);
    case Action::LampSettings:
        return change_lamp_settings(command, environment, out, err);
    case Action::Backup:
        return backup(command, environment, out);
    case Action::Check:
        return check(command, environment, out);
    }
    return exit_failure;
}

}  // namespace

std::optional<std::filesystem::path> default_exhibit_file()
{
    const std::filesystem::path name = "velmora-exhibit.ini";
#ifdef _WIN32
    if (const wchar_t* folder = _wgetenv(L"VELMORA_EXHIBIT_FOLDER"); folder != nullptr && *folder != L'\0')
        return std::filesystem::path(folder) / name;
    if (const wchar_t* home = _wgetenv(L"USERPROFILE"); home != nullptr && *home != L'\0')
        return std::filesystem::path(home) / L"velmora-exhibit" / name;
#else
    if (const char* folder = std::getenv("VELMORA_EXHIBIT_FOLDER"); folder != nullptr && *folder != '\0')
        return std::filesystem::path(folder) / name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / "velmora-exhibit" / name;
#endif
    return std::nullopt;
}

Environment system_environment()
{
    const std::int64_t now = unix_time_ms();
    return {now, local_date_at(now), local_time_text, default_database_path(), default_exhibit_file()};
}

int run_viewer_stats(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const Environment& environment)
{
    try {
        return carry_out(parse_command_line(args), environment, out, err);
    } catch (const UsageError& error) {
        err << "viewer_stats: " << error.message << "\nTry 'viewer_stats --help' for more information.\n";
        return exit_usage;
    } catch (const Failure& failure) {
        err << "viewer_stats: " << failure.message << '\n';
        return failure.exit_code;
    } catch (const std::exception& error) {
        err << "viewer_stats: " << error.what() << '\n';
        return exit_failure;
    }
}

}  // namespace velmora::stats::tool
