#pragma once
// Programs as real processes, for the POSIX tests that run them (the
// single-action programs, the crashed console): their environment and
// arguments, starting them with their output in files, waiting for them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::testing {

// The whole file; empty when there is none.
inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// This process's environment without the entries that start with one of
// `dropped` ("VELMORA_", "NOTIFY_SOCKET=").
inline std::vector<std::string> environment_without(std::initializer_list<std::string_view> dropped)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        bool keep = true;
        for (const std::string_view prefix : dropped)
            keep = keep && text.substr(0, prefix.size()) != prefix;
        if (keep)
            environment.emplace_back(text);
    }
    return environment;
}

// Pointers to `texts` and the null after them, as a new process takes its
// arguments and environment; valid while `texts` stays as it is.
inline std::vector<char*> argument_pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Starts the program `arguments[0]` with standard output written to
// `outPath` and standard error to `errPath` (empty: closed). Every signal
// acts as it would on a program started from a terminal, even when the test
// itself was started with some ignored or blocked. The process id; -1, and a
// test failure, when it could not start.
inline pid_t spawn_program(std::vector<std::string> arguments, std::vector<std::string> environment,
                           const std::string& outPath, const std::string& errPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errPath.empty())
        posix_spawn_file_actions_addclose(&actions, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv = argument_pointers(arguments);
    std::vector<char*> envp = argument_pointers(environment);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << arguments[0] << ": " << std::strerror(spawned);
        return -1;
    }
    return pid;
}

// Waits for the process to end: its exit code, or minus the signal that
// ended it; nothing when it cannot be waited for.
inline std::optional<int> wait_for_end(pid_t pid)
{
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Asks `condition` every `interval` of the real clock until it holds; false
// when `limit` passed first. The processes share no virtual clock with the
// test, so the limit is a margin that no load reaches.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(1))
{
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace velmora::testing
