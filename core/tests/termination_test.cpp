// The termination seam: a signal only records itself and wakes a pipe; the
// program then ends by it; a crash starts a helper and ends by its signal as
// before. Each case runs in a child process of its own, since signal
// dispositions and descriptors belong to the whole process.

#include "core/termination.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

// Runs `body` in a child; returns the child's wait status.
template <typename Body>
int in_child(Body body)
{
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

bool is_null_device(int fd)
{
    struct stat opened {};
    struct stat null {};
    return ::fstat(fd, &opened) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(opened.st_mode) &&
           opened.st_rdev == null.st_rdev;
}

TEST(Termination, ClosedStandardDescriptorsAreOpenedOnTheNullDevice)
{
    const int status = in_child([] {
        ::close(0);
        ::close(2);
        open_missing_standard_descriptors();
        if (!is_null_device(0) || !is_null_device(2))
            return 1;
        const int file = ::open("/dev/null", O_RDONLY);
        return file > 2 ? 0 : 2;  // the next file gets a number of its own
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Termination, OpenStandardDescriptorsAreLeftAsTheyAre)
{
    const int status = in_child([] {
        const int before = ::fcntl(1, F_GETFL);
        open_missing_standard_descriptors();
        return ::fcntl(1, F_GETFL) == before && !is_null_device(1) ? 0 : 1;
    });
    // Under CTest standard output is a pipe or a file, never the null device.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) != 0 && is_null_device(1))
        GTEST_SKIP() << "standard output is the null device here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Termination, ASignalIsRecordedAndWakesThePipeThenEndsTheProgramByIt)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const int status = in_child([signal] {
            std::signal(signal, SIG_DFL);
            catch_termination_signals();
            if (termination_signal() != 0)
                return 1;
            ::raise(signal);  // the program goes on: the handler only notes it
            if (termination_signal() != signal)
                return 2;
            struct pollfd wake {
                termination_wake_descriptor(), POLLIN, 0
            };
            if (::poll(&wake, 1, 0) != 1)
                return 3;
            end_by_signal(termination_signal());
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
    }
}

TEST(Termination, ASignalIgnoredFromTheStartStaysIgnored)
{
    const int status = in_child([] {
        std::signal(SIGHUP, SIG_IGN);  // as under nohup
        catch_termination_signals();
        ::raise(SIGHUP);
        return termination_signal() == 0 ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A crash starts the helper and still ends the program by its signal. The
// helper here is a script that writes down what it was given: a descriptor
// the program had open (it must not be), and its blocked signals.
class CrashHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-crash-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        helper_ = folder_ / "helper";
        // Only the shell's builtins until the report is written: a shell
        // blocks every signal for a moment around each fork, and a report
        // read while it did so (by a child such as grep) told that mask.
        std::ofstream(helper_) << "#!/bin/sh\n"
                               << "{ [ -e /proc/$$/fd/7 ] && echo 'descriptor 7 inherited';\n"
                                  "  while read -r line; do case $line in SigBlk*) printf '%s\\n' \"$line\";; esac;\n"
                                  "  done < /proc/$$/status; } > "
                               << (folder_ / "report.new").string() << "\n"
                               << "mv " << (folder_ / "report.new").string() << " " << report().string() << "\n";
        std::filesystem::permissions(helper_, std::filesystem::perms::owner_all);
    }

    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path report() const { return folder_ / "report"; }

    // The helper's report, once written; "" when none came within 10 s.
    std::string waitForReport() const
    {
        for (int tries = 0; tries < 1000 && !std::filesystem::exists(report()); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(report());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    std::filesystem::path helper_;
};

// The crashing child: no core file, a descriptor open across exec, the
// handlers installed for `helper`, then the crash.
template <typename Crash>
int crash_in_child(const std::filesystem::path& helper, Crash crash)
{
    return in_child([&helper, crash] {
        const struct rlimit noCore {
        };
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int kept = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC
        if (kept < 0 || ::dup2(kept, 7) != 7)
            return 1;
        start_helper_on_crash(helper);
        crash();
        return 2;  // survived the crash
    });
}

void write_to_a_read_only_page()
{
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
}

TEST_F(CrashHelper, AFatalSignalStartsTheHelperAndEndsTheProgramByThatSignal)
{
    struct Case {
        const char* what;
        int signal;
        void (*crash)();
    };
    const Case cases[] = {
        {"a fault", SIGSEGV, write_to_a_read_only_page},
        {"abort()", SIGABRT, [] { std::abort(); }},
        {"SIGSEGV sent", SIGSEGV, [] { ::kill(::getpid(), SIGSEGV); }},
        {"SIGABRT sent", SIGABRT, [] { ::kill(::getpid(), SIGABRT); }},
        {"SIGBUS raised", SIGBUS, [] { ::raise(SIGBUS); }},
        {"SIGFPE raised", SIGFPE, [] { ::raise(SIGFPE); }},
        {"SIGILL raised", SIGILL, [] { ::raise(SIGILL); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(report());
        const int status = crash_in_child(helper_, c.crash);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
        // Started once, with nothing blocked and nothing of the program open.
        EXPECT_EQ(waitForReport(), "SigBlk:\t0000000000000000\n");
    }
}

TEST_F(CrashHelper, AMissingHelperLeavesTheEndAsItWas)
{
    const int status = crash_in_child(folder_ / "no-such-helper", [] { ::raise(SIGSEGV); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

}  // namespace
}  // namespace velmora
