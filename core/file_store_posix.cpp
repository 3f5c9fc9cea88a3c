#include "core/file_store_posix.h"
#include "core/file_store.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::files {

namespace {

namespace fs = std::filesystem;

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    bool close()
    {
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_;
};

std::atomic<LockFunction> lockFunction{&flock_exclusively};

// Said once per file and process: a program that replaces its file with each
// update would otherwise fill its log with the same line.
void say_lock_refused(const fs::path& path, int error)
{
    static std::mutex mutex;
    static std::set<fs::path> said;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!said.insert(path).second)
        return;
    std::fprintf(stderr, "\"%s\": the file system refuses locks (%s); the file is read and replaced without one\n",
                 path.c_str(), std::generic_category().message(error).c_str());
}

// Whether another program keeps the file: a lock that it holds does, a lock
// that the file system refuses does not (there is no way to take it).
bool held_by_another(int fd, const fs::path& path)
{
    const int error = lockFunction.load()(fd);
    if (error == 0)
        return false;
    if (error == EWOULDBLOCK || error == EAGAIN)
        return true;
    say_lock_refused(path, error);
    return false;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename itself reaches the disk only with its folder.
void flush_folder(const fs::path& path)
{
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

// The file that `path` names: a symbolic link, or a chain of them, is
// followed to its target, which need not exist yet. Nothing for a loop.
std::optional<fs::path> link_target(fs::path path)
{
    constexpr int kMostLinks = 40;  // as the kernel's own limit
    for (int link = 0; link < kMostLinks; ++link) {
        std::error_code notALink;
        const fs::path next = fs::read_symlink(path, notALink);
        if (notALink)
            return path;
        // A relative target counts from the link's folder; the kernel resolves
        // the folder's own links and "..", so nothing is normalised here.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

// A new file beside `path`, named into `name`. Made with open() rather than
// mkstemp(), whose 0600 would ignore the umask; O_EXCL keeps any file (or
// link) already of that name as it is.
int create_beside(const fs::path& path, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

int flock_exclusively(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

LockFunction set_lock_function(LockFunction lock)
{
    return lockFunction.exchange(lock);
}

std::optional<std::string> read_file_exclusively(const fs::path& path)
{
    // O_NONBLOCK: a FIFO of that name must not hold the program.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || held_by_another(file.get(), path))
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool replace_file(const fs::path& path, std::string_view bytes, Durability durability)
{
    const std::optional<fs::path> target = link_target(path);
    if (!target)
        return false;
    // Opened for writing, so that a file this program may not write is left
    // alone (the rename would need the folder's permission only). Another
    // program holding the old file (its lock) keeps it as it is; the lock is
    // held until the new file has taken its place.
    Descriptor old(::open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!old.valid() && errno != ENOENT)
        return false;
    std::optional<mode_t> keptMode;
    if (old.valid()) {
        struct stat info {};
        // A file that nobody may write is read-only on purpose, also to root.
        if (::fstat(old.get(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
            held_by_another(old.get(), *target))
            return false;
        keptMode = info.st_mode & 07777;
    }

    std::string name;
    Descriptor file(create_beside(*target, name));
    if (!file.valid())
        return false;
    const bool synced = durability == Durability::Synced;
    const bool written = (!keptMode || ::fchmod(file.get(), *keptMode) == 0) && write_all(file.get(), bytes) &&
                         (!synced || ::fsync(file.get()) == 0);
    if (!file.close() || !written || ::rename(name.c_str(), target->c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    if (synced)
        flush_folder(*target);
    return true;
}

}  // namespace velmora::files
