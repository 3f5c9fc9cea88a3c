#include "core/file_store.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace velmora::files {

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
        if (got == 0)
            return content;
        content.append(buffer, got);
    }
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes, Durability durability)
{
    // Another program holding the old file open keeps it as it is, and so
    // does this program's lack of write access. A read-only file is frozen
    // on purpose: its attribute is asked for as well, since an administrator
    // (and root under Wine) may open it for writing all the same.
    {
        Handle old(open_unshared(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
        if (!old.valid() && GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
        BY_HANDLE_FILE_INFORMATION info{};
        if (old.valid() &&
            (!GetFileInformationByHandle(old.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0))
            return false;
    }
    std::filesystem::path fresh = path;
    fresh += L".new-" + std::to_wstring(GetCurrentProcessId());
    Handle file(open_unshared(fresh, GENERIC_WRITE, CREATE_ALWAYS));
    if (!file.valid())
        return false;
    const bool synced = durability == Durability::Synced;
    const bool written = write_all(file.get(), bytes) && (!synced || FlushFileBuffers(file.get()));
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0);
    if (!file.close() || !written || !MoveFileExW(fresh.c_str(), path.c_str(), moveFlags)) {
        DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace velmora::files
