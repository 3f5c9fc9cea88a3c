// The simulated viewer's files on Windows. Both locks are LockFileEx()
// byte-range locks on the lock file, on different bytes: the change lock on
// byte 0 through the handle that this object keeps, the sequence lock on
// byte 1 through a handle of its own. Windows ties such a lock to the handle
// and frees it when the handle is closed, also when the program is killed.
//
// Every file is opened sharing read, write and delete, so a writer can
// rename a new state over the file that a reader has just opened. Windows
// may still refuse that rename, or an open, for the moment the other holds
// its handle; both are tried again for a short while.
//
// The zero-position wait reads the state thousands of times a second while
// nobody writes. Opening the file for each of those reads would cost more
// than the rest of the access, so every writer also counts its writes in
// the lock file (8 bytes at offset 8, outside the locked bytes), and a
// reader opens the state file only when that count has changed since its
// last read, or when the file has gone.
#include "device/viewer_files.h"

#include "core/utf8_names.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::device {

namespace {

// How long a rename or an open that Windows refuses because another program
// has the file open is tried again: such a handle is held for a read of a
// few hundred bytes.
constexpr int kBusyRetries = 2000;

std::wstring wide(const std::string& utf8)
{
    return path_from_utf8(utf8).wstring();
}

std::string error_text(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "Windows error " + std::to_string(code);
    return utf8_from_path(std::filesystem::path(message)) + " (" + std::to_string(code) + ")";
}

std::string system_error(const std::string& what, const std::string& path, DWORD code = GetLastError())
{
    return what + " " + path + ": " + error_text(code);
}

bool is_busy_error(DWORD code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Opens a file of the viewer's, never through a link (a reparse point is
// refused), and only when it is a plain file on a disk.
HANDLE open_plain_file(const std::string& path, DWORD access, DWORD disposition)
{
    const std::wstring name = wide(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kBusyRetries; ++attempt) {
        file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE || !is_busy_error(GetLastError()))
            break;
        Sleep(attempt < 10 ? 0 : 1);
    }
    if (file == INVALID_HANDLE_VALUE)
        return file;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                       (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!plain) {
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        CloseHandle(file);
        if (link)
            throw std::runtime_error("the simulated viewer's file " + path +
                                     " is a symbolic link; the viewer's files must be plain files");
        throw std::runtime_error("the simulated viewer's file " + path + " is not a regular file");
    }
    return file;
}

// The folder must be there and be a plain folder (no link to elsewhere).
// Who may write it is left to its access rules: a user's own folders, like
// the default one under %LOCALAPPDATA%, are that user's.
void check_folder(const std::string& path)
{
    const std::string folder = viewer_folder_of(path);
    const DWORD attributes = GetFileAttributesW(wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error(
            system_error("cannot use the simulated viewer's file " + path + ": its folder", folder));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw std::runtime_error("the simulated viewer's folder " + folder + " is not a folder");
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        throw std::runtime_error("the simulated viewer's folder " + folder +
                                 " is a link to another folder; keep its file in a folder of your own");
}

// Tries the one-byte lock at `offset` without waiting.
LockTry try_lock_byte(HANDLE file, DWORD offset)
{
    OVERLAPPED where{};
    where.Offset = offset;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return LockTry::taken;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
        return LockTry::busy;
    throw std::runtime_error("cannot lock the simulated viewer's file: " + error_text(code));
}

constexpr DWORD kChangeLockByte = 0;
constexpr DWORD kSequenceLockByte = 1;
constexpr DWORD kWriteCountOffset = 8;

// The writers' count in the lock file; 0 before the first write.
std::uint64_t read_write_count(HANDLE lock)
{
    OVERLAPPED where{};
    where.Offset = kWriteCountOffset;
    std::uint64_t count = 0;
    DWORD got = 0;
    if (!ReadFile(lock, &count, sizeof count, &got, &where) || got != sizeof count)
        return 0;
    return count;
}

void count_write(HANDLE lock)
{
    const std::uint64_t count = read_write_count(lock) + 1;
    OVERLAPPED where{};
    where.Offset = kWriteCountOffset;
    DWORD put = 0;
    WriteFile(lock, &count, sizeof count, &put, &where);
}

class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle) : handle_(handle) {}
    ~HandleCloser() { CloseHandle(handle_); }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

private:
    HANDLE handle_;
};

// The whole state file; nothing when it is missing.
std::optional<std::string> read_whole(const std::string& statePath, std::size_t maxBytes)
{
    std::string text;
    const HANDLE file = open_plain_file(statePath, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        throw std::runtime_error(system_error("cannot open the simulated viewer's file", statePath, code));
    }
    const HandleCloser closer(file);
    char buffer[1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            throw std::runtime_error(system_error("cannot read the simulated viewer's file", statePath));
        if (got == 0)
            return text;
        text.append(buffer, got);
        if (text.size() > maxBytes)
            throw std::runtime_error("the simulated viewer's file " + statePath +
                                     " is too large to be a simulated viewer's state file");
    }
}

// What the file system says of the state file: its size and last write.
struct Stamp {
    DWORD size = 0;
    DWORD timeLow = 0;
    DWORD timeHigh = 0;
    bool operator==(const Stamp&) const = default;
};

}  // namespace

struct ViewerFiles::Handles {
    HANDLE lock = INVALID_HANDLE_VALUE;
    // The handle that takes the sequence lock, opened once: a handle opened
    // and closed for every try would cost wine an open file for as long as
    // another handle holds a lock on the file. Shared with the holds, which
    // may outlive this object.
    std::shared_ptr<HandleCloser> sequence;
    HANDLE sequenceHandle = INVALID_HANDLE_VALUE;
    // The state as last read, and the writers' count it was read at.
    std::optional<std::uint64_t> readAtCount;
    Stamp readAtStamp{};
    std::string lastText;
    ~Handles()
    {
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
    }
};

ViewerFiles::ViewerFiles(std::string statePath)
    : statePath_(std::move(statePath)),
      handles_(std::make_unique<Handles>())
{
    check_folder(statePath_);
    handles_->lock = open_plain_file(lockPath(), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handles_->lock == INVALID_HANDLE_VALUE)
        throw std::runtime_error(system_error("cannot open the simulated viewer's lock file", lockPath()));
}

ViewerFiles::~ViewerFiles() = default;

// Opened for each read that needs it: a handle kept open would stand in
// the way of the writer's rename.
std::optional<std::string> ViewerFiles::read(std::size_t maxBytes)
{
    const std::wstring name = wide(statePath_);
    WIN32_FILE_ATTRIBUTE_DATA seen{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &seen) && GetLastError() == ERROR_FILE_NOT_FOUND) {
        handles_->readAtCount.reset();
        return std::nullopt;
    }
    // A file changed by anything but this system's writers (a person, a
    // copy) shows in its size or time.
    const std::uint64_t count = read_write_count(handles_->lock);
    const Stamp stamp{seen.nFileSizeLow, seen.ftLastWriteTime.dwLowDateTime, seen.ftLastWriteTime.dwHighDateTime};
    const bool sameFile = handles_->readAtStamp == stamp;
    handles_->readAtStamp = stamp;
    if (handles_->readAtCount == count && sameFile) {
        if (handles_->lastText.size() > maxBytes)
            throw std::runtime_error("the simulated viewer's file " + statePath_ +
                                     " is too large to be a simulated viewer's state file");
        return handles_->lastText;
    }
    handles_->readAtCount.reset();
    std::optional<std::string> text = read_whole(statePath_, maxBytes);
    if (text) {
        handles_->lastText = *text;
        handles_->readAtCount = count;
    }
    return text;
}

void ViewerFiles::replace(const std::string& text)
{
    const std::string staging = statePath_ + ".new";
    const std::wstring stagingName = wide(staging);
    DeleteFileW(stagingName.c_str());  // whatever a crash left there
    const HANDLE out = open_plain_file(staging, GENERIC_WRITE, CREATE_NEW);
    if (out == INVALID_HANDLE_VALUE)
        throw std::runtime_error(system_error("cannot write the simulated viewer's file", staging));
    DWORD put = 0;
    const bool written =
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
    const DWORD writeError = GetLastError();
    CloseHandle(out);
    if (!written) {
        DeleteFileW(stagingName.c_str());
        throw std::runtime_error(system_error("cannot write the simulated viewer's file", staging, writeError));
    }
    const std::wstring target = wide(statePath_);
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(stagingName.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            count_write(handles_->lock);
            return;
        }
        const DWORD code = GetLastError();
        if (!is_busy_error(code) || attempt + 1 >= kBusyRetries) {
            DeleteFileW(stagingName.c_str());
            throw std::runtime_error(system_error("cannot replace the simulated viewer's file", statePath_, code));
        }
        Sleep(attempt < 10 ? 0 : 1);
    }
}

LockTry ViewerFiles::tryLockChange()
{
    return try_lock_byte(handles_->lock, kChangeLockByte);
}

void ViewerFiles::unlockChange()
{
    OVERLAPPED where{};
    where.Offset = kChangeLockByte;
    UnlockFileEx(handles_->lock, 0, 1, 0, &where);
}

std::shared_ptr<void> ViewerFiles::trySequenceLock()
{
    if (!handles_->sequence) {
        const HANDLE file = open_plain_file(lockPath(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        if (file == INVALID_HANDLE_VALUE)
            throw std::runtime_error(system_error("cannot open the simulated viewer's lock file", lockPath()));
        handles_->sequence = std::make_shared<HandleCloser>(file);
        handles_->sequenceHandle = file;
    }
    const HANDLE file = handles_->sequenceHandle;
    if (try_lock_byte(file, kSequenceLockByte) == LockTry::busy)
        return nullptr;
    // The hold unlocks the byte; it keeps the handle open until then.
    return std::shared_ptr<void>(new HANDLE(file), [keep = handles_->sequence](HANDLE* held) {
        (void)keep;
        OVERLAPPED where{};
        where.Offset = kSequenceLockByte;
        UnlockFileEx(*held, 0, 1, 0, &where);
        delete held;
    });
}

std::string default_viewer_state_path()
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    std::filesystem::path base;
    if (local != nullptr && local[0] != L'\0') {
        base = local;
    } else {
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        base = std::filesystem::path(std::wstring(temp, length));
    }
    return utf8_from_path(base / L"Velmora" / L"simulated-viewer");
}

void make_private_viewer_folder(const std::string& folder)
{
    const std::wstring name = wide(folder);
    if (!CreateDirectoryW(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error(system_error("cannot make the folder", folder));
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error(system_error("cannot use the folder", folder));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        throw std::runtime_error("the folder " + folder + " is not a folder of this user's");
}

std::string viewer_folder_of(const std::string& statePath)
{
    const std::size_t separator = statePath.find_last_of("/\\");
    if (separator == std::string::npos)
        return ".";
    if (separator == 0 || (separator == 2 && statePath[1] == ':'))
        return statePath.substr(0, separator + 1);  // "\" or "C:\"
    return statePath.substr(0, separator);
}

}  // namespace velmora::device
