#include "core/termination.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace velmora {

namespace {

constexpr int kCaughtSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler: a lock-free atomic and write() are the whole of
// what it does, both safe in a signal handler.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wakePipe[2] = {-1, -1};

extern "C" void on_termination_signal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

void make_wake_pipe()
{
    if (::pipe(wakePipe) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }
    for (int fd : wakePipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

// --- crashes ---------------------------------------------------------------
//
// What the fatal-signal handler needs is prepared at start-up, so that the
// handler itself only makes system calls that are safe in it: a fork that
// runs no fork handlers (_Fork; glibc's fork() takes malloc's locks, which
// the crash may have left held), sigprocmask, close and execve in the child,
// sigaction and raise in the program. No posix_spawn (not safe in a
// handler), no allocation, no wait: the helper waits for the port itself,
// which the dying program holds until the system has closed its descriptors.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

char helperPath[PATH_MAX] = {};
char* helperArguments[] = {helperPath, nullptr};
std::atomic<bool> helperStarted{false};
int highestDescriptor = 1024;  // the child closes 3 up to this one where close_range is missing

pid_t fork_in_handler()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::_Fork();
#else
    return ::fork();  // async-signal-safe as POSIX.1-2008 lists it
#endif
}

// The child gets the standard descriptors only (the port's, the window
// system's and the database's stay with the program that dies) and no
// blocked signals, whatever the crashed thread had blocked.
[[noreturn]] void become_helper()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
    {
        for (int fd = 3; fd <= highestDescriptor; ++fd)
            ::close(fd);
    }
    ::execve(helperPath, helperArguments, environ);
    ::_exit(127);
}

extern "C" void on_fatal_signal(int signal)
{
    if (helperPath[0] != '\0' && !helperStarted.exchange(true)) {
        if (fork_in_handler() == 0)
            become_helper();
    }
    // The default action, and the signal raised again: it stays pending while
    // this handler runs (the handler blocks it) and ends the program the
    // moment the handler returns, with the core dump and the exit status it
    // would have given. A faulting instruction would fault again anyway; a
    // signal sent by kill() or raised by abort() would not come again.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

}  // namespace

void start_helper_on_crash(const std::filesystem::path& helper)
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    const std::string& path = helper.native();
    if (path.size() < sizeof helperPath)
        std::memcpy(helperPath, path.c_str(), path.size() + 1);
    struct rlimit descriptors {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
        highestDescriptor = static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur, 1 << 20)) - 1;

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    // Nothing else interrupts the handler; it ends the program anyway.
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
}

void catch_termination_signals()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    make_wake_pipe();
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns with EINTR
    for (int signal : kCaughtSignals) {
        // A signal ignored from the start (nohup, a background job) stays
        // ignored: it never ends the program, so it never strands the motor.
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int termination_signal()
{
    return received.load();
}

int termination_wake_descriptor()
{
    return wakePipe[0];
}

void end_by_signal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);  // not reached unless the signal is ignored
}

void open_missing_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            std::_Exit(127);  // no safe place for any message
        }
    }
}

}  // namespace velmora
