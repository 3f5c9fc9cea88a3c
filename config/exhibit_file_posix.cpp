// The exhibit file's bytes on POSIX systems, and its mode from the same open
// file: a file that the group or other users may read or write is reported
// as open to others, the way ssh judges a private key.

#include "config/exhibit_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::config {

namespace {

constexpr off_t kLargestFile = 64 * 1024;  // a settings file is a few hundred bytes

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

ExhibitBytes read_exhibit_bytes(const std::filesystem::path& path)
{
    ExhibitBytes result;
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return result;
        result.found = true;
        result.error = std::string("cannot be opened: ") + std::strerror(errno);
        return result;
    }
    result.found = true;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = "not a plain file";
        return result;
    }
    result.mode = info.st_mode & 07777;
    result.openToOthers = (info.st_mode & 077) != 0;
    if (info.st_size > kLargestFile) {
        result.error = "larger than " + std::to_string(kLargestFile / 1024) + " KiB";
        return result;
    }
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.error = std::string("cannot be read: ") + std::strerror(errno);
            return result;
        }
        if (count == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(count));
        if (result.bytes.size() > static_cast<std::size_t>(kLargestFile)) {
            result.error = "larger than " + std::to_string(kLargestFile / 1024) + " KiB";
            return result;
        }
    }
    return result;
}

}  // namespace velmora::config
