// The Debian package as a user gets it: built with CPack from this build,
// unpacked with dpkg-deb, and checked file by file; the unpacked console is
// started on the simulated viewer and asked to end, as its user unit would.
// Its debug-symbols package is checked beside it.

#include "app/qt_console_view.h"
#include "form/help_settings.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error
};

// Runs a shell command line (paths here have no spaces).
CommandResult run(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    while (std::size_t size = fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), size);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool have(const std::string& program)
{
    return run("command -v " + program).exitCode == 0;
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kPrograms[] = {"Velmora_viewer", "light_up",   "light_out",     "go_home",
                                 "step_ahead",     "viewer_sim", "viewer_window", "viewer_stats"};

// The lines of `text`.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The body of one section of a manual page as man shows it: the lines after
// its heading up to the next line that starts at the margin; "" without it.
std::string man_section(const std::string& page, const std::string& heading)
{
    std::string body;
    bool inside = false;
    for (const std::string& line : lines_of(page)) {
        const bool atMargin = !line.empty() && line[0] != ' ';
        if (inside && atMargin)
            break;
        if (inside)
            body += line + "\n";
        if (line == heading)
            inside = true;
    }
    return body;
}

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work_ = fs::temp_directory_path() / ("velmora-package-" + std::to_string(std::random_device{}()));
        fs::create_directories(work_ / "root");
        const CommandResult built =
            run(std::string(CPACK_COMMAND) + " --config " + CPACK_CONFIG + " -G DEB -B " + (work_ / "deb").string());
        ASSERT_EQ(built.exitCode, 0) << built.output;
        for (const auto& entry : fs::directory_iterator(work_ / "deb")) {
            if (entry.path().extension() == ".deb")
                deb_ = entry.path();
            else if (entry.path().extension() == ".ddeb")
                debugDeb_ = entry.path();
        }
        ASSERT_FALSE(deb_.empty()) << built.output;
        const CommandResult unpacked = run("dpkg-deb -x " + deb_.string() + " " + root().string());
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
        if (!debugDeb_.empty()) {
            const CommandResult debugUnpacked = run("dpkg-deb -x " + debugDeb_.string() + " " + debugRoot().string());
            ASSERT_EQ(debugUnpacked.exitCode, 0) << debugUnpacked.output;
        }
    }

    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    void SetUp() override
    {
        if (deb_.empty())
            GTEST_FAIL() << "no package was built";
    }

    static fs::path root() { return work_ / "root"; }
    static fs::path debugRoot() { return work_ / "debug-root"; }
    static fs::path bin(const std::string& program) { return root() / "usr/bin" / program; }
    static fs::path doc() { return root() / "usr/share/doc/velmora-viewer"; }

    static std::string manPage(const std::string& program)
    {
        const fs::path page = root() / "usr/share/man/man1" / (program + ".1.gz");
        return run("MANWIDTH=200 man --warnings -l " + page.string()).output;
    }

    static inline fs::path work_;
    static inline fs::path deb_;
    static inline fs::path debugDeb_;  // velmora-viewer-dbgsym
};

TEST_F(Package, BinHoldsTheProgramsAndNothingElse)
{
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(root() / "usr/bin"))
        found.insert(entry.path().filename().string());
    EXPECT_EQ(found, std::set<std::string>(std::begin(kPrograms), std::end(kPrograms)));
}

TEST_F(Package, HoldsEveryProgramEachRunsAndHasAManualPage)
{
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(fs::exists(bin(program)));
        EXPECT_NE(fs::status(bin(program)).permissions() & fs::perms::others_exec, fs::perms::none);
        EXPECT_EQ(run(bin(program).string() + " --help").exitCode, 0);

        const fs::path page = root() / "usr/share/man/man1" / (std::string(program) + ".1.gz");
        ASSERT_TRUE(fs::exists(page));
        const CommandResult shown = run("MANWIDTH=80 man --warnings -l " + page.string());
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        EXPECT_NE(shown.output.find("NAME"), std::string::npos);
        EXPECT_NE(shown.output.find(program), std::string::npos);
        // groff's own complaints; a page may well speak of a warning.
        EXPECT_EQ(shown.output.find("warning:"), std::string::npos) << shown.output;

        // Besides what --help says, what a manual page is expected to say.
        for (const char* heading : {"SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "FILES", "SEE ALSO"})
            EXPECT_NE(man_section(shown.output, heading), "") << heading << " in\n" << shown.output;
        EXPECT_NE(man_section(shown.output, "SYNOPSIS").find(program), std::string::npos) << shown.output;
        const std::string seeAlso = man_section(shown.output, "SEE ALSO");
        EXPECT_EQ(seeAlso.find(std::string(program) + "(1)"), std::string::npos) << "a page names itself: " << seeAlso;
    }
}

TEST_F(Package, SimulatedViewerPagesShowEachFormOfTheCommandInTheSynopsis)
{
    const struct {
        const char* program;
        std::vector<std::string> forms;
    } pages[] = {
        {"viewer_sim",
         {"viewer_sim reset [--slides N] [--slide K]", "viewer_sim status", "viewer_sim press next|1|2|3|4 [--ms M]",
          "viewer_sim --help"}},
        {"viewer_window", {"viewer_window [STATE_FILE]"}},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.program);
        const std::string page = manPage(p.program);
        std::vector<std::string> synopsis;
        for (const std::string& line : lines_of(man_section(page, "SYNOPSIS")))
            if (line.find_first_not_of(' ') != std::string::npos)
                synopsis.push_back(line.substr(line.find_first_not_of(' ')));
        EXPECT_EQ(synopsis, p.forms) << page;
        // The help's own "usage:" lines went into the synopsis, not beside it.
        EXPECT_EQ(man_section(page, "DESCRIPTION").find("usage:"), std::string::npos) << page;
    }
}

TEST_F(Package, ManualPagesSayEachExitStatusOnce)
{
    for (const char* program : {"go_home", "viewer_stats"}) {
        SCOPED_TRACE(program);
        const std::string page = manPage(program);
        EXPECT_NE(man_section(page, "EXIT STATUS").find("wrong usage"), std::string::npos) << page;
        EXPECT_EQ(man_section(page, "DESCRIPTION").find("wrong usage"), std::string::npos) << page;
    }
}

TEST_F(Package, HoldsTheManualAndTheLicence)
{
    EXPECT_TRUE(fs::exists(doc() / "README.md"));
    EXPECT_TRUE(fs::exists(doc() / "user-manual.html"));
    EXPECT_TRUE(fs::exists(doc() / "user-manual-nl.html"));
    EXPECT_TRUE(fs::exists(doc() / "changelog.gz"));
    EXPECT_NE(read_text(doc() / "copyright").find("Permission is hereby granted"), std::string::npos);
}

TEST_F(Package, HoldsTheExampleOfTheExhibitsSettingsFile)
{
    const std::string example = read_text(doc() / "examples" / "velmora-exhibit.ini.example");
    EXPECT_NE(example.find("[pjlink]"), std::string::npos);
    EXPECT_NE(example.find("[schedule]"), std::string::npos);
}

TEST_F(Package, TheHelpMenuOpensTheInstalledManualOfEachLanguage)
{
    for (const char* address :
         {form::manualAddress, form::downloadAddress, form::manualAddressDutch, form::downloadAddressDutch}) {
        SCOPED_TRACE(address);
        const QUrl opened =
            app::QtConsoleView::resolveAddress(QString::fromUtf8(address), QString::fromStdString(bin("").string()));
        if (!opened.isLocalFile())
            continue;  // built to open a web address
        const fs::path file = opened.toLocalFile().toStdString();
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(file.parent_path(), doc());
    }
}

TEST_F(Package, TheInstalledManualsShowTheirPictures)
{
    const std::regex picture(R"re(<img src="([^"]+)")re");
    for (const char* manual : {"user-manual.html", "user-manual-nl.html"}) {
        SCOPED_TRACE(manual);
        const std::string text = read_text(doc() / manual);
        int pictures = 0;
        for (std::sregex_iterator found(text.begin(), text.end(), picture), end; found != end; ++found, ++pictures)
            EXPECT_TRUE(fs::is_regular_file(doc() / (*found)[1].str())) << (*found)[1].str();
        EXPECT_GE(pictures, 3) << "the console, the editor and the viewer's window";
    }
}

TEST_F(Package, EveryLinkOfTheInstalledReadmeLeadsToAFileInThePackage)
{
    // Markdown links and pictures: [text](target) and ![text](target).
    const std::regex link(R"(\]\(([^)#\s]+)[^)]*\))");
    std::vector<fs::path> documents{doc() / "README.md"};
    std::set<fs::path> seen(documents.begin(), documents.end());
    int pictures = 0;
    while (!documents.empty()) {
        const fs::path document = documents.back();
        documents.pop_back();
        const std::string text = read_text(document);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            const std::string target = (*it)[1];
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0)
                continue;
            const fs::path file = (document.parent_path() / target).lexically_normal();
            EXPECT_TRUE(fs::is_regular_file(file)) << document.filename() << " links " << target;
            if (file.extension() == ".png")
                ++pictures;
            if (file.extension() == ".md" && seen.insert(file).second)
                documents.push_back(file);
        }
    }
    EXPECT_GT(pictures, 0) << "the README shows no picture at all";
}

TEST_F(Package, LoadsTheParallelPortModuleAtBoot)
{
    const fs::path conf = root() / "usr/lib/modules-load.d/velmora-viewer.conf";
    ASSERT_TRUE(fs::is_regular_file(conf));
    std::vector<std::string> modules;
    for (const std::string& line : lines_of(read_text(conf)))
        if (!line.empty() && line[0] != '#')
            modules.push_back(line);
    EXPECT_EQ(modules, std::vector<std::string>{"ppdev"});
}

TEST_F(Package, DesktopEntriesAreValidAndNameTheirProgramsAndIcons)
{
    if (!have("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const struct {
        const char* entry;
        const char* program;
        const char* icon;
    } entries[] = {
        {"velmora-viewer.desktop", "Velmora_viewer", "velmora-viewer"},
        {"velmora-viewer-window.desktop", "viewer_window", "velmora-viewer-window"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        const fs::path entry = root() / "usr/share/applications" / e.entry;
        const CommandResult validated = run("desktop-file-validate " + entry.string());
        EXPECT_EQ(validated.exitCode, 0) << validated.output;
        EXPECT_EQ(validated.output, "");
        const std::string text = read_text(entry);
        EXPECT_NE(text.find(std::string("Icon=") + e.icon + "\n"), std::string::npos);
        EXPECT_NE(text.find(e.program), std::string::npos);
        EXPECT_TRUE(fs::exists(root() / "usr/share/icons/hicolor/scalable/apps" / (std::string(e.icon) + ".svg")));
    }
}

TEST_F(Package, TheUserUnitVerifies)
{
    const fs::path units = root() / "usr/lib/systemd/user";
    const std::string unit = read_text(units / "velmora-viewer.service");
    for (const char* line : {"Type=notify\n", "WatchdogSec=30s\n", "Restart=on-failure\n",
                             "ExecStart=Velmora_viewer --folder=${VELMORA_EXHIBIT_FOLDER}\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    if (!have("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed";

    // The unit names its program by name, as systemd finds it once the
    // package is installed; here it is the unpacked one.
    const fs::path checked = work_ / "unit" / "velmora-viewer.service";
    fs::create_directories(checked.parent_path());
    std::string rewritten = unit;
    rewritten.replace(rewritten.find("ExecStart=Velmora_viewer"), 24, "ExecStart=" + bin("Velmora_viewer").string());
    std::ofstream(checked) << rewritten;
    fs::copy_file(units / "velmora-viewer-failed.service", checked.parent_path() / "velmora-viewer-failed.service");

    fs::create_directories(work_ / "runtime");
    fs::permissions(work_ / "runtime", fs::perms::owner_all);
    const CommandResult verified =
        run("cd " + checked.parent_path().string() + " && XDG_RUNTIME_DIR=" + (work_ / "runtime").string() +
            " systemd-analyze verify --user --man=no ./velmora-viewer.service "
            "./velmora-viewer-failed.service");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_EQ(verified.output, "");  // a directive it could not use is only a warning
}

// The value of `key` in a unit or desktop entry ("" without it).
std::string entry_value(const std::string& text, const std::string& key)
{
    for (const std::string& line : lines_of(text))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

TEST_F(Package, AfterAnyEndButACleanStopTheUnitSwitchesLampAndMotorOff)
{
    // The unit's command as systemd hands it to the shell ("$$" is a "$"),
    // run with the unpacked programs on the simulated viewer.
    std::string command =
        entry_value(read_text(root() / "usr/lib/systemd/user/velmora-viewer.service"), "ExecStopPost");
    ASSERT_NE(command, "");
    for (std::size_t at = command.find("$$"); at != std::string::npos; at = command.find("$$", at + 1))
        command.erase(at, 1);
    const std::string port = "VELMORA_PORT=sim:" + (work_ / "stop-post-viewer").string();
    const std::string path = "PATH=" + bin("").string() + ":/usr/bin:/bin";

    const struct {
        const char* result;  // $SERVICE_RESULT: how the console ended
        bool switchedOff;
    } cases[] = {{"success", false}, {"exit-code", true}, {"signal", true}, {"core-dump", true},
                 {"watchdog", true}, {"oom-kill", true},  {"timeout", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_EQ(run(port + " " + bin("viewer_sim").string() + " reset").exitCode, 0);
        ASSERT_EQ(run(port + " " + bin("light_up").string()).exitCode, 0);
        const CommandResult stopped = run("env " + port + " " + path + " SERVICE_RESULT=" + c.result + " " + command);
        EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
        const std::string status = run(port + " " + bin("viewer_sim").string() + " status").output;
        EXPECT_NE(status.find(c.switchedOff ? "lamp=off" : "lamp=on"), std::string::npos) << status;
        EXPECT_NE(status.find("motor=off"), std::string::npos) << status;
    }
}

TEST_F(Package, TheAutostartEntryStartsTheEnabledUnitWhereTheDesktopDoesNot)
{
    const fs::path entry = root() / "etc/xdg/autostart/velmora-viewer-unit.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    // A configuration file: an administrator's change survives an upgrade.
    const CommandResult conffiles = run("dpkg-deb -I " + deb_.string() + " conffiles");
    EXPECT_EQ(conffiles.output, "/etc/xdg/autostart/velmora-viewer-unit.desktop\n");
    if (have("desktop-file-validate")) {
        const CommandResult validated = run("desktop-file-validate " + entry.string());
        EXPECT_EQ(validated.exitCode, 0) << validated.output;
        EXPECT_EQ(validated.output, "");
    }

    // Its command, with a systemctl that answers as the case says and
    // writes down what it was asked.
    const std::string exec = entry_value(read_text(entry), "Exec");
    const std::string prefix = "sh -c \"";
    ASSERT_EQ(exec.rfind(prefix, 0), 0u) << exec;
    ASSERT_EQ(exec.back(), '"') << exec;
    const std::string command = exec.substr(prefix.size(), exec.size() - prefix.size() - 1);
    ASSERT_EQ(command.find_first_of("\"\\$`'"), std::string::npos) << "nothing to unquote: " << command;
    const fs::path fakes = work_ / "autostart";
    fs::create_directories(fakes);
    std::ofstream(fakes / "systemctl") << "#!/bin/sh\n"
                                       << "echo \"$*\" >> " << (fakes / "calls").string() << "\n"
                                       << "case \"$*\" in\n"
                                       << "*is-enabled*) exit $ENABLED ;;\n"
                                       << "*is-active*) exit $ACTIVE ;;\n"
                                       << "esac\n";
    fs::permissions(fakes / "systemctl", fs::perms::owner_all);

    const std::string enabled = "--user --quiet is-enabled velmora-viewer.service";
    const std::string active = "--user --quiet is-active graphical-session.target";
    const std::string imported = "--user import-environment DISPLAY WAYLAND_DISPLAY XAUTHORITY";
    const std::string started = "--user start velmora-viewer.service";
    const struct {
        const char* what;
        int enabledStatus;  // systemctl's answer: 0 yes, 1 no
        int activeStatus;
        std::vector<std::string> calls;
    } cases[] = {
        {"not enabled", 1, 1, {enabled}},
        {"enabled, the desktop started graphical-session.target", 0, 0, {enabled, active}},
        {"enabled, a desktop without it", 0, 1, {enabled, active, imported, started}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(fakes / "calls");
        const CommandResult ran = run("cd " + fakes.string() + " && PATH=" + fakes.string() +
                                      ":$PATH ENABLED=" + std::to_string(c.enabledStatus) +
                                      " ACTIVE=" + std::to_string(c.activeStatus) + " sh -c '" + command + "'");
        EXPECT_EQ(ran.exitCode, 0) << ran.output;
        EXPECT_EQ(lines_of(read_text(fakes / "calls")), c.calls);
    }
}

TEST_F(Package, LintianFindsNoErrorAndNoWarning)
{
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "a package of sanitizer builds is not one to ship";
    if (!have("lintian"))
        GTEST_SKIP() << "lintian is not installed";
    // The dbgsym package too, when there is one (its own test asks for it).
    const CommandResult checked = run("lintian --tag-display-limit 0 " + deb_.string() + " " + debugDeb_.string());
    for (const std::string& line : lines_of(checked.output)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    }
}

// The sections of an ELF file, as readelf names them.
std::set<std::string> elf_sections(const fs::path& file)
{
    std::set<std::string> sections;
    const std::regex name(R"(\]\s+(\.\S+))");
    for (const std::string& line : lines_of(run("LC_ALL=C readelf -S -W " + file.string()).output)) {
        std::smatch match;
        if (std::regex_search(line, match, name))
            sections.insert(match[1]);
    }
    return sections;
}

std::string build_id(const fs::path& file)
{
    std::smatch match;
    const std::string notes = run("LC_ALL=C readelf -n " + file.string()).output;
    return std::regex_search(notes, match, std::regex(R"(Build ID: ([0-9a-f]+))")) ? std::string(match[1]) : "";
}

TEST_F(Package, ProgramsAreStrippedAndTheirDebugInformationIsInTheDbgsymPackage)
{
    ASSERT_FALSE(debugDeb_.empty()) << "no velmora-viewer-dbgsym package was built";
    const std::string control = run("dpkg-deb -f " + debugDeb_.string() + " Package Depends Section").output;
    EXPECT_NE(control.find("Package: velmora-viewer-dbgsym\n"), std::string::npos) << control;
    EXPECT_NE(control.find("Depends: velmora-viewer (= "), std::string::npos) << control;
    EXPECT_NE(control.find("Section: debug\n"), std::string::npos) << control;

    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const std::set<std::string> sections = elf_sections(bin(program));
        EXPECT_EQ(sections.count(".symtab"), 0u) << "not stripped";
        EXPECT_EQ(sections.count(".debug_info"), 0u) << "not stripped";
        EXPECT_EQ(sections.count(".comment"), 0u);
        EXPECT_EQ(sections.count(".gnu_debuglink"), 1u);

        // Where gdb and systemd-coredump look for it: by build ID.
        const std::string id = build_id(bin(program));
        ASSERT_GT(id.size(), 2u);
        const fs::path debug = debugRoot() / "usr/lib/debug/.build-id" / id.substr(0, 2) / (id.substr(2) + ".debug");
        ASSERT_TRUE(fs::is_regular_file(debug));
        EXPECT_EQ(fs::status(debug).permissions() & fs::perms::owner_exec, fs::perms::none);
        const std::set<std::string> debugSections = elf_sections(debug);
        EXPECT_EQ(debugSections.count(".symtab"), 1u);
        if (VELMORA_DEBUG_INFORMATION) {
            EXPECT_EQ(debugSections.count(".debug_line"), 1u);
        }
    }
}

TEST_F(Package, AnAddressInTheConsoleNamesItsFunctionAndSourceLine)
{
    if (!VELMORA_DEBUG_INFORMATION)
        GTEST_SKIP() << "built without debug information";
    ASSERT_FALSE(debugDeb_.empty());
    const std::string id = build_id(bin("Velmora_viewer"));
    ASSERT_GT(id.size(), 2u);
    const fs::path debug = debugRoot() / "usr/lib/debug/.build-id" / id.substr(0, 2) / (id.substr(2) + ".debug");

    // What a core dump's backtrace holds for a frame in main(): an address.
    std::smatch match;
    const std::string symbols = run("nm " + debug.string()).output;
    ASSERT_TRUE(std::regex_search(symbols, match, std::regex(R"(([0-9a-f]+) T main\n)"))) << "no main";
    const std::string where = run("addr2line -f -e " + debug.string() + " 0x" + std::string(match[1])).output;
    const std::vector<std::string> lines = lines_of(where);
    ASSERT_EQ(lines.size(), 2u) << where;
    EXPECT_EQ(lines[0], "main");
    EXPECT_TRUE(std::regex_search(lines[1], std::regex(R"(main\.cpp:[1-9][0-9]*)"))) << where;
}

// A stand-in for the service manager: the socket a Type=notify unit's
// program reports to.
class NotifySocket {
public:
    explicit NotifySocket(fs::path path) : path_(std::move(path))
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~NotifySocket() { close(fd_); }

    bool bound() const { return bound_; }
    const fs::path& path() const { return path_; }

    // Messages until one starts with `prefix` (which is returned), or "" when
    // the time is up.
    std::string waitFor(const std::string& prefix, std::vector<std::string>& seen, std::chrono::seconds limit)
    {
        const auto giveUpAt = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < giveUpAt) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 1000) <= 0)
                continue;
            char buffer[4096];
            const ssize_t size = recv(fd_, buffer, sizeof(buffer), 0);
            if (size <= 0)
                continue;
            std::string message(buffer, static_cast<std::size_t>(size));
            seen.push_back(message);
            if (message.rfind(prefix, 0) == 0)
                return message;
        }
        return "";
    }

private:
    fs::path path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST_F(Package, TheInstalledConsoleStartsInItsExhibitFolderReportsReadyAndEndsOnSigterm)
{
    NotifySocket manager(work_ / "notify");
    ASSERT_TRUE(manager.bound());
    const fs::path exhibit = work_ / "home/velmora-exhibit";

    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("NOTIFY_SOCKET=", 0) != 0 && text.rfind("WATCHDOG_", 0) != 0 &&
            text.rfind("VELMORA_PORT=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("VELMORA_PORT=sim:" + (work_ / "viewer").string());
    environment.push_back("NOTIFY_SOCKET=" + manager.path().string());
    environment.push_back("WATCHDOG_USEC=30000000");
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const std::string program = bin("Velmora_viewer").string();
    const std::string folderOption = "--folder=" + exhibit.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folderOption.c_str()), nullptr};
    pid_t console = 0;
    ASSERT_EQ(posix_spawn(&console, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    std::vector<std::string> seen;
    const std::string ready = manager.waitFor("READY=1", seen, std::chrono::seconds(120));
    const std::string keepAlive = manager.waitFor("WATCHDOG=1", seen, std::chrono::seconds(30));
    kill(console, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(console, &status, 0), console);

    EXPECT_EQ(ready, "READY=1");
    EXPECT_EQ(keepAlive, "WATCHDOG=1");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "STATUS=Show stopped"), seen.end());
    EXPECT_TRUE(fs::is_directory(exhibit));
    // Ended by SIGTERM, as systemd counts a clean stop (no restart).
    const bool endedBySigterm = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    const bool endedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(endedBySigterm || endedCleanly) << "status " << status;
}

}  // namespace
}  // namespace velmora
