// The console's lock on POSIX systems: an flock() on a lock file, which the
// system frees when the holder's process ends however it ends. The holder
// writes its process id into the file for the message of the console it
// refuses; the file stays when the holder ends (removing it would race with
// a console that has just opened it), and a file nobody locks blocks nobody.
//
// Where the file lives:
//   - the simulated viewer: beside its state file, PATH.console, so that
//     every console of that file finds it, whichever user's it is;
//   - a ppdev device: in this user's runtime folder, the simulated viewer's
//     default folder ($XDG_RUNTIME_DIR/velmora, else /tmp/velmora-<uid>),
//     named after the device: "ppdev-dev-parport0.console". A folder of this
//     user's, on tmpfs: nobody else can put a link there or hold the lock to
//     keep the exhibit's console from starting, and it is empty after every
//     boot. The price: consoles of two different users on one port do not
//     see each other (the exhibit runs as one user; /run/lock, shared by all,
//     would let any user block the exhibit).
#include "device/console_lock.h"

#include "device/port_library.h"
#include "device/viewer_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::device {

namespace {

constexpr std::size_t kLongestPidText = 32;

class LockFile {
public:
    explicit LockFile(int fd) : fd_(fd) {}
    ~LockFile() { ::close(fd_); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string failure(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// A device path as one file name: "/dev/parport0" is "dev-parport0"; any
// byte but letters, digits, '.' and '_' is written %XX, so that two paths
// never share a name.
std::string file_name_for(const std::string& device)
{
    std::string name;
    for (std::size_t i = device.starts_with('/') ? 1 : 0; i < device.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(device[i]);
        if (c == '/') {
            name += '-';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_') {
            name += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return name;
}

bool same_folder(const std::string& a, const std::string& b)
{
    std::error_code errorA;
    std::error_code errorB;
    const std::filesystem::path canonicalA = std::filesystem::weakly_canonical(a, errorA);
    const std::filesystem::path canonicalB = std::filesystem::weakly_canonical(b, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

// The default folder is ours to make, as binding makes it; any other folder
// must exist.
void make_default_folder(const std::string& lockPath)
{
    const std::string folder = viewer_folder_of(lockPath);
    if (same_folder(folder, viewer_folder_of(default_viewer_state_path())))
        make_private_viewer_folder(folder);
}

// The lock file, without following a link and only when it is a plain file.
// -1 with `problem` set when it cannot be opened.
int open_lock_file(const std::string& path, std::string& problem)
{
    // O_NONBLOCK: opening a fifo must not hang; it is refused just below.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        problem = errno == ELOOP ? "the console's lock file " + path + " is a symbolic link"
                                 : failure("cannot open the console's lock file", path);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = "the console's lock file " + path + " is not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Only for the message of a console refused later: when it fails, the lock
// is held all the same.
bool write_own_pid(int fd)
{
    const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

std::optional<long> read_pid(int fd)
{
    char text[kLongestPidText + 1] = {};
    const ssize_t got = ::pread(fd, text, kLongestPidText, 0);
    if (got <= 0)
        return std::nullopt;  // the holder has not written it yet
    long pid = 0;
    ssize_t i = 0;
    for (; i < got && text[i] >= '0' && text[i] <= '9' && pid < 100000000; ++i)
        pid = pid * 10 + (text[i] - '0');
    const bool whole = i > 0 && (i == got || text[i] == '\n');
    return whole && pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

}  // namespace

std::string console_lock_place(const ConsoleLockTarget& target)
{
    if (target.kind == port_kind_name(PortKind::Ppdev))
        return viewer_folder_of(default_viewer_state_path()) + "/ppdev-" + file_name_for(target.viewer) + ".console";
    return target.viewer + ".console";
}

ConsoleLockTry try_console_lock(const ConsoleLockTarget& target)
{
    const std::string path = console_lock_place(target);
    ConsoleLockTry result;
    try {
        make_default_folder(path);
    } catch (const std::runtime_error& error) {
        result.problem = error.what();
        return result;
    }
    const int fd = open_lock_file(path, result.problem);
    if (fd < 0)
        return result;
    auto file = std::make_shared<LockFile>(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        write_own_pid(fd);
        result.hold = std::move(file);
    } else if (errno == EWOULDBLOCK || errno == EAGAIN) {
        result.holder = read_pid(fd);
    } else {
        result.problem = failure("cannot lock the console's lock file", path);
    }
    return result;
}

}  // namespace velmora::device
