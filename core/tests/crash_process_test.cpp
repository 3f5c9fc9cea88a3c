// The console as a real process on the simulated viewer, crashed while the
// return to zero of its show, started at start-up, turns the drum: light_out, installed beside it as
// the package does, must switch the motor off, and the console must still end
// by the signal that crashed it. The drum moves in real time here (the
// simulated viewer follows CLOCK_MONOTONIC, which the processes share).

#include "companions/tests/child_process.h"
#include "config/config_file.h"
#include "core/clock.h"
#include "device/simulated_viewer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using velmora::testing::environment_without;
using velmora::testing::read_file;
using velmora::testing::spawn_program;
using velmora::testing::wait_for_end;
using velmora::testing::wait_until;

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
        std::vector<std::string> environment =
            environment_without({"VELMORA_", "NOTIFY_SOCKET=", "WATCHDOG_", "QT_QPA_PLATFORM="});
        environment.push_back("VELMORA_PORT=sim:" + statePath_);
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<std::string> arguments{(folder_ / "bin/Velmora_viewer").string(),
                                           "--folder=" + (folder_ / "exhibit").string(), "--no-statistics",
                                           "--dummy-audio-fallback"};
        // The signals act as they would on a console started from a desktop.
        return spawn_program(std::move(arguments), std::move(environment), (folder_ / "out").string(),
                             (folder_ / "err").string());
    }

    // Waits until the viewer's motor is as asked; false when `limit` passed.
    bool waitForMotor(bool on, std::chrono::milliseconds limit)
    {
        return wait_until([this, on] { return viewer_->state().motor == on; }, limit);
    }

    std::string consoleOutput() const { return read_file(folder_ / "out") + read_file(folder_ / "err"); }

    fs::path folder_;
    std::string statePath_;
    SteadyClock clock_;
    std::optional<device::SimulatedViewer> viewer_;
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
        const std::optional<int> ended = wait_for_end(console);
        ASSERT_TRUE(ended);
        ASSERT_TRUE(turning) << consoleOutput();

        EXPECT_TRUE(stopped) << "the motor still runs " << motorOffAfter << " ms after the crash\n" << consoleOutput();
        EXPECT_FALSE(viewer_->state().lamp);
        ASSERT_LT(*ended, 0) << "exited with " << *ended << "\n" << consoleOutput();
        EXPECT_EQ(-*ended, signal);
        if (stopped) {
            std::cout << strsignal(signal) << ": motor off " << motorOffAfter << " ms after the signal\n";
            RecordProperty(std::string("motor_off_ms_") + (signal == SIGSEGV ? "sigsegv" : "sigabrt"),
                           static_cast<int>(motorOffAfter));
        }
    }
}

}  // namespace
}  // namespace velmora
