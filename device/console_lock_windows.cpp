// The console's lock on Windows: a named mutex. Windows hands a mutex whose
// holder ended without letting go (a crash, a killed process) to the next
// one that waits for it as "abandoned", so the lock goes with the process.
// The holder's process id lies in named shared memory beside it, which goes
// with the last handle to it.
//
// The mutex is in the "Global\" namespace: a port is the PC's, so consoles of
// all sessions on it see each other. The shared memory is in the session's
// own ("Local\"), since making it in "Global\" takes a privilege that a user
// lacks: a console in another session is refused without the process id.
// Names are wide; the viewer's file in them is spelled in lower case with '/'
// for '\', since neither case nor a backslash may tell two names apart.
#include "device/console_lock.h"

#include "core/utf8_names.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmora::device {

namespace {

// A mutex's name may be at most MAX_PATH characters long; a longer key is
// replaced by a digest of it.
constexpr std::size_t kLongestKey = 200;

std::wstring wide(const std::string& utf8)
{
    return path_from_utf8(utf8).wstring();
}

std::wstring key_of(const ConsoleLockTarget& target)
{
    std::wstring key = wide(target.kind + ":" + target.viewer);
    if (!key.empty())
        CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    for (wchar_t& c : key) {
        if (c == L'\\')
            c = L'/';
    }
    if (key.size() <= kLongestKey)
        return key;
    std::uint64_t digest = 14695981039346656037ULL;  // FNV-1a
    for (wchar_t c : key) {
        digest ^= static_cast<std::uint16_t>(c);
        digest *= 1099511628211ULL;
    }
    return wide(target.kind) + L":" + std::to_wstring(digest);
}

std::wstring mutex_name(const ConsoleLockTarget& target)
{
    return L"Global\\Velmora_viewer console " + key_of(target);
}

std::wstring pid_name(const ConsoleLockTarget& target)
{
    return L"Local\\Velmora_viewer console process " + key_of(target);
}

std::string error_text(const std::string& what, DWORD code)
{
    return what + ": Windows error " + std::to_string(code);
}

class MutexHold {
public:
    MutexHold(HANDLE mutex, HANDLE pid) : mutex_(mutex), pid_(pid) {}
    ~MutexHold()
    {
        if (pid_ != nullptr)
            CloseHandle(pid_);
        ReleaseMutex(mutex_);  // refused off the thread that took it: closing abandons it then
        CloseHandle(mutex_);
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    HANDLE mutex_;
    HANDLE pid_;
};

// The shared memory with this process's id; null when it cannot be made (the
// lock is held all the same, only the message of a console refused later
// lacks the process id).
HANDLE publish_own_pid(const ConsoleLockTarget& target)
{
    HANDLE memory =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), pid_name(target).c_str());
    if (memory == nullptr)
        return nullptr;
    void* view = MapViewOfFile(memory, FILE_MAP_WRITE, 0, 0, sizeof(DWORD));
    if (view == nullptr) {
        CloseHandle(memory);
        return nullptr;
    }
    *static_cast<volatile DWORD*>(view) = GetCurrentProcessId();
    UnmapViewOfFile(view);
    return memory;
}

std::optional<long> read_holder_pid(const ConsoleLockTarget& target)
{
    HANDLE memory = OpenFileMappingW(FILE_MAP_READ, FALSE, pid_name(target).c_str());
    if (memory == nullptr)
        return std::nullopt;
    std::optional<long> pid;
    if (const void* view = MapViewOfFile(memory, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        const DWORD value = *static_cast<const volatile DWORD*>(view);
        if (value != 0)
            pid = static_cast<long>(value);
        UnmapViewOfFile(view);
    }
    CloseHandle(memory);
    return pid;
}

}  // namespace

std::string console_lock_place(const ConsoleLockTarget& target)
{
    return utf8_from_path(std::filesystem::path(mutex_name(target)));
}

ConsoleLockTry try_console_lock(const ConsoleLockTarget& target)
{
    ConsoleLockTry result;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name(target).c_str());
    if (mutex == nullptr) {
        const DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED)
            return result;  // another user's console holds it; its process id is out of reach
        result.problem = error_text("cannot make the console's lock " + console_lock_place(target), code);
        return result;
    }
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        result.hold = std::make_shared<MutexHold>(mutex, publish_own_pid(target));
        return result;
    }
    const DWORD code = GetLastError();
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT)
        result.holder = read_holder_pid(target);
    else
        result.problem = error_text("cannot take the console's lock " + console_lock_place(target), code);
    return result;
}

}  // namespace velmora::device
