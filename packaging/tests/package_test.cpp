// The Debian package as a user gets it: built with CPack from this build,
// unpacked with dpkg-deb, and checked file by file; the unpacked console is
// started on the simulated viewer and asked to end, as its user unit would.

#include <gtest/gtest.h>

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

bool have(const std::string& program) { return run("command -v " + program).exitCode == 0; }

std::string read_text(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kPrograms[] = {"Velmora_viewer", "light_up",      "light_out",   "go_home",
                                 "step_ahead",     "viewer_sim",    "viewer_window", "viewer_stats"};

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work_ = fs::temp_directory_path() / ("velmora-package-" + std::to_string(std::random_device{}()));
        fs::create_directories(work_ / "root");
        const CommandResult built =
            run(std::string(CPACK_COMMAND) + " --config " + CPACK_CONFIG + " -G DEB -B " + (work_ / "deb").string());
        ASSERT_EQ(built.exitCode, 0) << built.output;
        for (const auto& entry : fs::directory_iterator(work_ / "deb"))
            if (entry.path().extension() == ".deb")
                deb_ = entry.path();
        ASSERT_FALSE(deb_.empty()) << built.output;
        const CommandResult unpacked = run("dpkg-deb -x " + deb_.string() + " " + root().string());
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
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
    static fs::path bin(const std::string& program) { return root() / "usr/bin" / program; }

    static inline fs::path work_;
    static inline fs::path deb_;
};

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
    }
}

TEST_F(Package, HoldsTheManualAndTheLicence)
{
    const fs::path doc = root() / "usr/share/doc/velmora-viewer";
    EXPECT_TRUE(fs::exists(doc / "README.md"));
    EXPECT_TRUE(fs::exists(doc / "changelog.gz"));
    EXPECT_NE(read_text(doc / "copyright").find("Permission is hereby granted"), std::string::npos);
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
    const CommandResult verified = run("cd " + checked.parent_path().string() + " && XDG_RUNTIME_DIR=" +
                                       (work_ / "runtime").string() +
                                       " systemd-analyze verify --user --man=no ./velmora-viewer.service "
                                       "./velmora-viewer-failed.service");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_EQ(verified.output, "");  // a directive it could not use is only a warning
}

TEST_F(Package, LintianFindsNoError)
{
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "a package of sanitizer builds is not one to ship";
    if (!have("lintian"))
        GTEST_SKIP() << "lintian is not installed";
    const CommandResult checked = run("lintian --no-tag-display-limit " + deb_.string());
    std::istringstream lines(checked.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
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
