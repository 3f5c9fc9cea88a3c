/*
 * Reads a whole file and replaces one as a unit, refusing when another program holds it. Windows
 * does this with unshared handles, the other systems with advisory locks. Replacement writes a new
 * file beside the old one, flushes it and then moves it over the old name, so a failure before the
 * move leaves the old content in place. Failures come back as an empty optional or false.
 */
#include "core/file_store.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora::files {

#ifdef _WIN32

namespace {

// A handle closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close()
    {
        // Closing twice is harmless: the handle is reset, and an invalid one counts as closed.
        const bool closed = !valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Opened with no sharing: nobody else may open the file meanwhile.
HANDLE open_unshared(const std::filesystem::path& path, DWORD access, DWORD disposition)
{
    return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_all(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 MiB; 2.5
        // MiB takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> read_file_exclusively(const std::filesystem::path& path)
{
    Handle file(open_unshared(path, GENERIC_READ, OPEN_EXISTING));
    if (!file.valid())
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return std::nullopt;
        // Zero bytes read means the end, so an empty file gives an empty string and not an empty
        // optional.
        if (got == 0)
            return content;
        content.append(buffer, got);
    }
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes)
{
    // Another program holding the old file open keeps it as it is.
    {
        Handle old(open_unshared(path, GENERIC_READ, OPEN_EXISTING));
        // A file that does not exist yet is fine. The handle closes with this block, because an
        // unshared handle left open would block the move below.
        if (!old.valid() && GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
    }
    std::filesystem::path fresh = path;
    fresh += L".new-" + std::to_wstring(GetCurrentProcessId());
    Handle file(open_unshared(fresh, GENERIC_WRITE, CREATE_ALWAYS));
    if (!file.valid())
        return false;
    const bool written = write_all(file.get(), bytes) && FlushFileBuffers(file.get());
    // The new file must be closed before it can be moved, so close() comes first and runs even
    // when writing failed.
    if (!file.close() || !written ||
        !MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}

#else

namespace {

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
        // The result matters to the writer, since close() can report a write error that came late.
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_;
};

bool lock_exclusively(int fd)
{
    int result;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; only an interrupting
    // signal leads to another try. The lock is advisory and ends when the descriptor closes.
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // write() may take only part of the data, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename itself reaches the disk only with its folder.
void flush_folder(const std::filesystem::path& path)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // Failure here is not reported: the new file already has its name by then.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

}  // namespace

std::optional<std::string> read_file_exclusively(const std::filesystem::path& path)
{
    // O_NONBLOCK: a FIFO of that name must not hold the program.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // The checks run on the open descriptor and not on the path, so they concern the very file
    // that is read. Folders, FIFOs and devices are refused.
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || !lock_exclusively(file.get()))
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error drops what was collected, so a caller never gets half a file.
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes)
{
    // Another program holding the old file (its lock) keeps it as it is; the
    // lock is held until the new file has taken its place.
    Descriptor old(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Only a missing file may be passed over; one that exists but cannot be opened stops the
    // replacement.
    if (!old.valid() && errno != ENOENT)
        return false;
    mode_t mode = 0644;
    if (old.valid()) {
        struct stat info {};
        if (::fstat(old.get(), &info) != 0 || !S_ISREG(info.st_mode) || !lock_exclusively(old.get()))
            return false;
        // Keeps the permission bits and drops the file type: 0100640 becomes 0640. A file with no
        // predecessor gets 0644.
        mode = info.st_mode & 07777;
    }

    // The temporary file sits in the same folder because rename() cannot cross file systems.
    // mkstemp() writes the chosen name back into `pattern`, which the rename and the unlink then
    // use.
    std::string pattern = path.string() + ".new-XXXXXX";
    Descriptor file(::mkstemp(pattern.data()));
    if (!file.valid())
        return false;
    // mkstemp() creates the file with mode 0600, hence the fchmod(). The fsync() comes before the
    // rename so that the name does not point to content that has not reached the disk.
    const bool written = ::fchmod(file.get(), mode) == 0 && write_all(file.get(), bytes) && ::fsync(file.get()) == 0;
    if (!file.close() || !written || ::rename(pattern.c_str(), path.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    flush_folder(path);
    return true;
}

#endif

}  // namespace velmora::files
