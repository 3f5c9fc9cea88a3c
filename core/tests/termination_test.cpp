// The termination seam: a signal only records itself and wakes a pipe; the
// program then ends by it. Each case runs in a child process of its own,
// since signal dispositions and descriptors belong to the whole process.

#include "core/termination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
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

}  // namespace
}  // namespace velmora
