// The simulated viewer's files on POSIX systems. The change lock is an
// flock() on the lock file, the sequence lock an open-file-description
// record lock on it: Linux keeps the two kinds apart.
#include "device/viewer_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::device {

namespace {

std::string system_error(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Opens a file of the viewer's without following a symbolic link, and only
// when it is a plain file: a fifo, a device or a folder is refused. -1 when
// it cannot be opened (errno says why).
int open_plain_file(const std::string& path, int flags)
{
    // O_NONBLOCK: opening a fifo must not hang; it is refused just below.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        if (errno == ELOOP)
            throw std::runtime_error("the simulated viewer's file " + path +
                                     " is a symbolic link; the viewer's files must be plain files");
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("the simulated viewer's file " + path + " is not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The folder of the state file must be writable by this user only: in a
// folder that others can write, any of them could put a link or a file of
// their own in the viewer's place.
void check_folder(const std::string& path)
{
    const std::string folder = viewer_folder_of(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        throw std::runtime_error(
            system_error("cannot use the simulated viewer's file " + path + ": its folder", folder));
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error("the simulated viewer's folder " + folder + " is not a folder");
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool foreignOwner = info.st_uid != ::getuid() && info.st_uid != 0;
    if (othersMayWrite || foreignOwner)
        throw std::runtime_error("the simulated viewer's folder " + folder +
                                 " may be written by other users; keep its file in a folder of your own");
}

std::runtime_error too_large(const std::string& path)
{
    return std::runtime_error("the simulated viewer's file " + path +
                              " is too large to be a simulated viewer's state file");
}

bool lock_was_busy()
{
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES || errno == EINTR;
}

bool try_record_lock(int fd)
{
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// The same file (not replaced), of the same size, not written since: its
// text is the one read before. Every write of ours replaces the file; a
// write in place by somebody else changes its modification time or size.
bool same_version(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

// The state file stays open between reads (the zero-position wait reads
// thousands of times a second); when the file at the path has been replaced
// or removed meanwhile, the next read opens the path again. While it is
// the same version as at the last read, its text is not read again: a
// program waiting for visitors reads it nine times a poll.
struct ViewerFiles::Handles {
    int state = -1;                          // the state file as last opened; -1 while it is missing
    int lock = -1;                           // the lock file
    std::optional<struct stat> readVersion;  // of `state` when `readText` was read
    std::string readText;

    ~Handles()
    {
        closeState();
        if (lock >= 0)
            ::close(lock);
    }
    void closeState()
    {
        if (state >= 0)
            ::close(state);
        state = -1;
        readVersion.reset();
    }
};

ViewerFiles::ViewerFiles(std::string statePath)
    : statePath_(std::move(statePath)),
      handles_(std::make_unique<Handles>())
{
    check_folder(statePath_);
    handles_->lock = open_plain_file(lockPath(), O_RDWR | O_CREAT);
    if (handles_->lock < 0)
        throw std::runtime_error(system_error("cannot open the simulated viewer's lock file", lockPath()));
}

ViewerFiles::~ViewerFiles() = default;

std::optional<std::string> ViewerFiles::read(std::size_t maxBytes)
{
    int& fd = handles_->state;
    struct stat atPath {};
    const bool found = ::lstat(statePath_.c_str(), &atPath) == 0;
    if (found && handles_->readVersion && same_version(atPath, *handles_->readVersion)) {
        if (handles_->readText.size() > maxBytes)
            throw too_large(statePath_);
        return handles_->readText;
    }
    struct stat opened {};
    const bool stillAtPath = fd >= 0 && found && ::fstat(fd, &opened) == 0 && atPath.st_ino == opened.st_ino &&
                             atPath.st_dev == opened.st_dev;
    if (!stillAtPath) {
        handles_->closeState();
        fd = open_plain_file(statePath_, O_RDONLY);
        if (fd < 0 && errno != ENOENT)
            throw std::runtime_error(system_error("cannot open the simulated viewer's file", statePath_));
        if (fd >= 0 && ::fstat(fd, &opened) != 0)
            throw std::runtime_error(system_error("cannot read the simulated viewer's file", statePath_));
    }

    if (fd < 0)
        return std::nullopt;
    // Taken before the text: a write in place while it is read makes the
    // next read read again.
    handles_->readVersion.reset();
    std::string text;
    char buffer[1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(system_error("cannot read the simulated viewer's file", statePath_));
        }
        if (got == 0) {
            handles_->readVersion = opened;
            handles_->readText = text;
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
        if (text.size() > maxBytes)
            throw too_large(statePath_);
    }
}

void ViewerFiles::replace(const std::string& text)
{
    const std::string staging = statePath_ + ".new";
    ::unlink(staging.c_str());  // whatever a crash left there
    const int out = open_plain_file(staging, O_WRONLY | O_CREAT | O_EXCL);
    if (out < 0)
        throw std::runtime_error(system_error("cannot write the simulated viewer's file", staging));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(out, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            const std::string why = system_error("cannot write the simulated viewer's file", staging);
            ::close(out);
            ::unlink(staging.c_str());
            throw std::runtime_error(why);
        }
        done += static_cast<std::size_t>(put);
    }
    ::close(out);
    if (::rename(staging.c_str(), statePath_.c_str()) != 0) {
        const std::string why = system_error("cannot replace the simulated viewer's file", statePath_);
        ::unlink(staging.c_str());
        throw std::runtime_error(why);
    }
}

LockTry ViewerFiles::tryLockChange()
{
    if (::flock(handles_->lock, LOCK_EX | LOCK_NB) == 0)
        return LockTry::taken;
    if (lock_was_busy())
        return LockTry::busy;
    throw std::runtime_error(std::string("cannot lock the simulated viewer's file: ") + std::strerror(errno));
}

void ViewerFiles::unlockChange()
{
    ::flock(handles_->lock, LOCK_UN);
}

std::shared_ptr<void> ViewerFiles::trySequenceLock()
{
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(system_error("cannot open the simulated viewer's lock file", lockPath()));
    if (try_record_lock(fd)) {
        struct Hold {
            explicit Hold(int held) : fd(held) {}
            ~Hold() { ::close(fd); }
            Hold(const Hold&) = delete;
            Hold& operator=(const Hold&) = delete;
            int fd;
        };
        return std::make_shared<Hold>(fd);
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    if (lock_was_busy())
        return nullptr;
    throw std::runtime_error(std::string("cannot lock the simulated viewer's file: ") + std::strerror(errno));
}

std::string default_viewer_state_path()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/velmora/simulated-viewer";
    return "/tmp/velmora-" + std::to_string(::getuid()) + "/simulated-viewer";
}

void make_private_viewer_folder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(system_error("cannot make the folder", folder));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        throw std::runtime_error(system_error("cannot use the folder", folder));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw std::runtime_error("the folder " + folder + " is not a folder of this user's");
}

std::string viewer_folder_of(const std::string& statePath)
{
    const std::size_t slash = statePath.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : statePath.substr(0, slash);
}

}  // namespace velmora::device
