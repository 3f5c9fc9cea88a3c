// The systemd seam against a stand-in for the service manager: a datagram
// socket named by NOTIFY_SOCKET, as systemd sets it up for a Type=notify unit.

#include "core/service_notifier.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

class ServiceManagerSocket {
public:
    // The path carries the process id, so test programs running side by side get sockets of their
    // own.
    ServiceManagerSocket()
        : path_(std::filesystem::temp_directory_path() / ("velmora-notify-" + std::to_string(getpid())))
    {
        // bind() refuses a path that already exists, such as one left by an earlier run that had
        // the same process id.
        std::filesystem::remove(path_);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy() writes no terminator: the zeroed address and the byte held back supply it.
        path_.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ADD_FAILURE() << "cannot bind " << path_;
    }
    ~ServiceManagerSocket()
    {
        close(fd_);
        // Closing a Unix socket leaves its name in the file system, so the file is removed
        // separately.
        std::filesystem::remove(path_);
    }

    std::string path() const { return path_.string(); }

    // The next datagram, or "" when none waits.
    std::string receive()
    {
        char buffer[4096];
        // One call takes one whole datagram, and MSG_DONTWAIT makes a missing message fail the
        // comparison instead of hanging the test.
        const ssize_t size = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
        return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

class SystemdServiceNotifierTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so variables left set would reach the next
    // test.
    void TearDown() override { clearEnvironment(); }

    static void clearEnvironment()
    {
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        unsetenv("WATCHDOG_PID");
    }

    // GoogleTest builds a new fixture for each test, so no datagram is carried over from another.
    ServiceManagerSocket manager;
};

TEST_F(SystemdServiceNotifierTest, TellsTheServiceManagerReadinessKeepAlivesStatusAndStopping)
{
    setenv("NOTIFY_SOCKET", manager.path().c_str(), 1);
    const auto notifier = make_service_notifier();
    notifier->ready();
    EXPECT_EQ(manager.receive(), "READY=1");
    notifier->keepAlive();
    EXPECT_EQ(manager.receive(), "WATCHDOG=1");
    // Newlines separate assignments in a notification, so the one in this text must arrive as a
    // space.
    notifier->status("Show running: slide 3 of 10\nsecond line");
    EXPECT_EQ(manager.receive(), "STATUS=Show running: slide 3 of 10 second line");
    notifier->stopping();
    EXPECT_EQ(manager.receive(), "STOPPING=1");
    // The queue is empty now, so each call above sent exactly one datagram.
    EXPECT_EQ(manager.receive(), "");
}

TEST_F(SystemdServiceNotifierTest, TheWatchdogTimeoutIsTheManagersForThisProcessOnly)
{
    struct Case {
        const char* what;
        const char* usec;  // WATCHDOG_USEC, nullptr: unset
        std::string pid;   // WATCHDOG_PID, empty: unset
        // The variable counts microseconds: "30000000" is 30 s.
        std::optional<Micros> expected;
    };
    const Case cases[] = {
        {"30 s for this process", "30000000", std::to_string(getpid()), Micros(30'000'000)},
        {"30 s without a process named", "30000000", "", Micros(30'000'000)},
        {"meant for another process", "30000000", std::to_string(getpid() + 1), std::nullopt},
        {"no watchdog", nullptr, "", std::nullopt},
        {"not a number", "soon", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the "no watchdog" row would still see the 30000000 set by the row before
        // it.
        clearEnvironment();
        if (c.usec)
            setenv("WATCHDOG_USEC", c.usec, 1);
        if (!c.pid.empty())
            setenv("WATCHDOG_PID", c.pid.c_str(), 1);
        EXPECT_EQ(make_service_notifier()->watchdogTimeout(), c.expected);
    }
}

TEST_F(SystemdServiceNotifierTest, WithoutAServiceManagerEveryCallDoesNothing)
{
    const auto notifier = make_service_notifier();
    notifier->ready();
    notifier->keepAlive();
    notifier->status("Show stopped");
    notifier->stopping();
    EXPECT_EQ(notifier->watchdogTimeout(), std::nullopt);
    // The socket is bound here as well, but this test never names it in NOTIFY_SOCKET.
    EXPECT_EQ(manager.receive(), "");
}

}  // namespace
}  // namespace velmora
