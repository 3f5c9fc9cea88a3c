// One console per viewer, with real processes: consoles on one simulated
// viewer, offscreen with SDL's silent output. A second console is refused
// while the first runs, touching nothing, and starts once the first has
// ended, also when the first was killed with SIGKILL. The single-action
// programs work beside a running console.
//
// A console holds its viewer once its process id stands in the viewer's
// lock file, and is up once it tells its service manager (a socket of the
// test's, as systemd would give it) that it is ready; the tests wait for
// both (on the real clock, with a margin that no load reaches), and for a
// refused console to end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::app {
namespace {

using ::testing::HasSubstr;

constexpr int kAnotherConsoleExitCode = 3;
constexpr auto kPatience = std::chrono::seconds(60);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Asks `done` every kPollInterval until it says yes; false when it has not
// after kPatience.
template <typename Done>
bool poll_until(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

int exit_code_of(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class ConsoleLockProcess : public ::testing::Test {
protected:
    struct Started {
        pid_t pid = -1;
        std::filesystem::path folder;  // its --folder; its statistics database and output lie there too
        std::filesystem::path errPath;
        int notifications = -1;  // the socket it reports "ready" to
    };

    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-console-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        statePath_ = folder_ / "viewer";
    }

    void TearDown() override
    {
        for (pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int socket : sockets_)
            ::close(socket);
        std::filesystem::remove_all(folder_);
    }

    std::string lockFileText() const { return read_text(folder_ / "viewer.console"); }

    // Starts a console of the viewer, in a folder of its own.
    Started startConsole() { return start(VELMORA_VIEWER_PATH, {"--dummy-audio-fallback"}); }

    Started start(const char* program, std::vector<std::string> arguments)
    {
        Started started;
        started.folder = folder_ / ("run" + std::to_string(++starts_));
        std::filesystem::create_directory(started.folder);
        started.errPath = started.folder / "stderr";
        const std::string outPath = (started.folder / "stdout").string();

        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("VELMORA_PORT=") && !text.starts_with("NOTIFY_SOCKET=") &&
                !text.starts_with("WATCHDOG_USEC=") && !text.starts_with("WATCHDOG_PID="))
                environment.emplace_back(text);
        }
        environment.push_back("VELMORA_PORT=sim:" + statePath_.string());
        const std::filesystem::path notifyPath = started.folder / "notify";
        started.notifications = notificationSocket(notifyPath);
        environment.push_back("NOTIFY_SOCKET=" + notifyPath.string());
        environment.emplace_back("QT_QPA_PLATFORM=offscreen");
        environment.emplace_back("SDL_AUDIODRIVER=dummy");

        std::vector<std::string> argumentTexts{program};
        if (program == std::string_view(VELMORA_VIEWER_PATH)) {
            argumentTexts.push_back("--folder=" + started.folder.string());
            argumentTexts.push_back("--statistics-database=" + (started.folder / "statistics.db").string());
        }
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, started.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> argv = pointers(argumentTexts);
        std::vector<char*> envp = pointers(environment);
        const int spawned = ::posix_spawn(&started.pid, program, &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
            started.pid = -1;
        } else {
            running_.push_back(started.pid);
        }
        return started;
    }

    // The process's exit code (negative: the signal that ended it); nothing
    // when it is still running after kPatience.
    std::optional<int> waitForEnd(const Started& started)
    {
        std::optional<int> code;
        poll_until([&] {
            int status = 0;
            if (::waitpid(started.pid, &status, WNOHANG) != started.pid)
                return false;
            std::erase(running_, started.pid);
            code = exit_code_of(status);
            return true;
        });
        return code;
    }

    // A datagram socket at `path` that a console's sd_notify() reaches.
    int notificationSocket(const std::filesystem::path& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        if (fd < 0 || name.size() >= sizeof address.sun_path) {
            ADD_FAILURE() << "cannot make the socket " << name;
            return fd;
        }
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot bind " << name << ": " << std::strerror(errno);
        sockets_.push_back(fd);
        return fd;
    }

    // True once the console said "ready": its window is up.
    bool waitUntilReady(const Started& started)
    {
        bool ready = false;
        poll_until([&] {
            pollfd waiting{started.notifications, POLLIN, 0};
            while (::poll(&waiting, 1, 0) == 1) {
                char message[4096] = {};
                const ssize_t got = ::recv(started.notifications, message, sizeof message - 1, 0);
                if (got > 0 &&
                    std::string_view(message, static_cast<std::size_t>(got)).find("READY=1") != std::string_view::npos)
                    ready = true;
            }
            return ready || !stillRunning(started);
        });
        return ready;
    }

    bool stillRunning(const Started& started) const
    {
        int status = 0;
        return ::waitpid(started.pid, &status, WNOHANG) == 0;
    }

    // True once the console holds the viewer; false when it ended first or
    // did not take it within kPatience.
    bool waitUntilItHoldsTheViewer(const Started& started)
    {
        const std::string itsPid = std::to_string(started.pid) + "\n";
        bool holds = false;
        poll_until([&] {
            holds = lockFileText() == itsPid;
            return holds || !stillRunning(started);
        });
        return holds;
    }

    void endWithSignal(const Started& started, int signal)
    {
        ASSERT_EQ(::kill(started.pid, signal), 0);
        EXPECT_EQ(waitForEnd(started), -signal);
    }

    std::filesystem::path folder_;
    std::filesystem::path statePath_;

private:
    std::vector<pid_t> running_;
    std::vector<int> sockets_;
    int starts_ = 0;
};

TEST_F(ConsoleLockProcess, ASecondConsoleIsRefusedWhileTheFirstRunsAndStartsOnceItHasEnded)
{
    const Started first = startConsole();
    ASSERT_TRUE(waitUntilItHoldsTheViewer(first)) << read_text(first.errPath);

    const Started second = startConsole();
    EXPECT_EQ(waitForEnd(second), kAnotherConsoleExitCode);
    const std::string viewer = std::filesystem::weakly_canonical(statePath_).string();
    EXPECT_THAT(read_text(second.errPath), HasSubstr("Another console (process " + std::to_string(first.pid) +
                                                     ") drives the simulated viewer " + viewer + "."));
    EXPECT_FALSE(std::filesystem::exists(second.folder / "statistics.db"))
        << "a refused console opens no statistics: the first one's presentation is no power loss";
    EXPECT_FALSE(waitUntilReady(second)) << "a refused console opens no window";

    EXPECT_TRUE(stillRunning(first)) << "the first console is left alone";
    EXPECT_EQ(lockFileText(), std::to_string(first.pid) + "\n");

    // The single-action programs take the port one sequence at a time, beside the console.
    const Started lampOn = start(LIGHT_UP_PATH, {});
    EXPECT_EQ(waitForEnd(lampOn), 0) << read_text(lampOn.errPath);

    ASSERT_TRUE(waitUntilReady(first)) << read_text(first.errPath);
    endWithSignal(first, SIGTERM);
    const Started third = startConsole();
    EXPECT_TRUE(waitUntilItHoldsTheViewer(third)) << read_text(third.errPath);
    ASSERT_TRUE(waitUntilReady(third)) << read_text(third.errPath);
    endWithSignal(third, SIGTERM);
}

TEST_F(ConsoleLockProcess, AConsoleStartsAfterTheOneBeforeItWasKilled)
{
    const Started first = startConsole();
    ASSERT_TRUE(waitUntilItHoldsTheViewer(first)) << read_text(first.errPath);
    endWithSignal(first, SIGKILL);

    const Started second = startConsole();
    EXPECT_TRUE(waitUntilItHoldsTheViewer(second)) << read_text(second.errPath);
    ASSERT_TRUE(waitUntilReady(second)) << read_text(second.errPath);
    endWithSignal(second, SIGTERM);
}

}  // namespace
}  // namespace velmora::app
