// The console as a real process on the simulated viewer, crashed while the
// return to zero of its show, started at start-up, turns the drum: light_out, installed beside it as
// the package does, must switch the motor off, and the console must still end
// by the signal that crashed it. The drum moves in real time here (the
// simulated viewer follows CLOCK_MONOTONIC, which the processes share).

#include "config/config_file.h"
#include "core/clock.h"
#include "device/simulated_viewer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program in `folder` under its own name: a hard link where the file
// system allows it, else a copy. The console finds light_out beside itself.
void place(const fs::path& program, const fs::path& folder)
{
    std::error_code linkError;
    fs::create_hard_link(program, folder / program.filename(), linkError);
    if (linkError)
        fs::copy_file(program, folder / program.filename());
}

class CrashedConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-crashed-console-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::create_directories(folder_ / "bin");
        place(VELMORA_VIEWER_PATH, folder_ / "bin");
        place(LIGHT_OUT_PATH, folder_ / "bin");
        // The show starts with the console (mode D: no sound), and with it a
        // return to zero.
        fs::create_directories(folder_ / "exhibit");
        config::StoredSettings settings;
        settings.numbers = {1, 10, 2, 4, 10, 1, 1, 5};  // the defaults, but mode D
        settings.showAtStartup = true;
        std::ofstream(folder_ / "exhibit" / config::kConfigFileName, std::ios::binary) << config::config_text(settings);
        statePath_ = (folder_ / "viewer").string();
        viewer_.emplace(statePath_, clock_);
        // A crash here writes no core file into the machine's collection.
        const struct rlimit noCore {
        };
        ::setrlimit(RLIMIT_CORE, &noCore);
    }

    void TearDown() override { fs::remove_all(folder_); }

    // Starts the console offscreen on the simulated viewer, in a folder of
    // its own, without a service manager.
    pid_t startConsole()
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("VELMORA_", 0) != 0 && text.rfind("NOTIFY_SOCKET=", 0) != 0 &&
                text.rfind("WATCHDOG_", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0)
                environment.push_back(text);
        }
        environment.push_back("VELMORA_PORT=sim:" + statePath_);
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<std::string> arguments{(folder_ / "bin/Velmora_viewer").string(),
                                           "--folder=" + (folder_ / "exhibit").string(), "--no-statistics",
                                           "--dummy-audio-fallback"};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The signals act as they would on a console started from a desktop.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigfillset(&defaults);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        pid_t console = -1;
        const int spawned = ::posix_spawn(&console, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        return spawned == 0 ? console : -1;
    }

    // Waits until the viewer's motor is as asked; false when `limit` passed.
    bool waitForMotor(bool on, std::chrono::milliseconds limit)
    {
        const auto giveUpAt = steady_clock::now() + limit;
        while (viewer_->state().motor != on) {
            if (steady_clock::now() > giveUpAt)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::string consoleOutput() const { return read_file(folder_ / "out") + read_file(folder_ / "err"); }

    fs::path folder_;
    std::string statePath_;
    SteadyClock clock_;
    std::optional<device::SimulatedViewer> viewer_;

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> result;
        for (std::string& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }
};

TEST_F(CrashedConsole, ACrashDuringTheReturnToZeroLeavesTheMotorOffAndTheConsoleEndsByTheSignal)
{
    for (const int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal));
        // A full turn of the 21-slide drum to zero: 12 s of motor time.
        viewer_->reset(21, 1);
        const pid_t console = startConsole();
        ASSERT_GT(console, 0);
        // The start-up (and its return to zero) is slow under the sanitizers.
        const bool turning = waitForMotor(true, std::chrono::seconds(60));
        ::kill(console, signal);
        const auto crashed = steady_clock::now();
        const bool stopped = waitForMotor(false, std::chrono::seconds(10));
        const auto motorOffAfter =
            std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - crashed).count();
        int status = 0;
        ASSERT_EQ(::waitpid(console, &status, 0), console);
        ASSERT_TRUE(turning) << consoleOutput();

        EXPECT_TRUE(stopped) << "the motor still runs " << motorOffAfter << " ms after the crash\n" << consoleOutput();
        EXPECT_FALSE(viewer_->state().lamp);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status) << "\n" << consoleOutput();
        EXPECT_EQ(WTERMSIG(status), signal);
        if (stopped) {
            std::cout << strsignal(signal) << ": motor off " << motorOffAfter << " ms after the signal\n";
            RecordProperty(std::string("motor_off_ms_") + (signal == SIGSEGV ? "sigsegv" : "sigabrt"),
                           static_cast<int>(motorOffAfter));
        }
    }
}

}  // namespace
}  // namespace velmora
