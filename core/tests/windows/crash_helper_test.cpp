// A crash on Windows starts the helper, run under Wine: an unhandled
// exception and abort() each start it, and the program still ends as it
// would have. The helper is a copy of this program named helper.exe, which
// only leaves a file behind; the crashing program is this one again, asked
// by its argument to crash.

#include "companions/tests/windows/self_test.h"
#include "core/termination.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr DWORD kCrashCode = 0xE0DEAD01;

fs::path own_file()
{
    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    return fs::path(std::wstring(name, length));
}

fs::path marker()
{
    return fs::current_path() / L"helper-ran";
}

// Runs this program with `argument`; its exit code, or -1 when it could not
// be started.
long run_self(const std::wstring& argument)
{
    std::wstring commandLine = L"\"" + own_file().native() + L"\" " + argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(own_file().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return -1;
    WaitForSingleObject(started.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return static_cast<long>(code);
}

bool helper_ran_within_ten_seconds()
{
    for (int tries = 0; tries < 1000; ++tries) {
        if (fs::exists(marker()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (own_file().stem() == L"helper") {
        std::ofstream(marker()) << "ran\n";
        return 0;
    }
    const fs::path helper = fs::current_path() / L"helper.exe";
    if (argc == 2) {
        // No dialog box that waits for somebody to close it.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        velmora::start_helper_on_crash(helper);
        if (std::strcmp(argv[1], "exception") == 0)
            RaiseException(kCrashCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        else if (std::strcmp(argv[1], "abort") == 0)
            std::abort();
        return 0;
    }

    std::error_code ignored;
    fs::remove(helper, ignored);
    CHECK(fs::copy_file(own_file(), helper));

    fs::remove(marker(), ignored);
    const long exceptionEnd = run_self(L"exception");
    CHECK_MSG(exceptionEnd == static_cast<long>(kCrashCode), "exit code " + std::to_string(exceptionEnd));
    CHECK_MSG(helper_ran_within_ten_seconds(), "no helper after an unhandled exception");

    fs::remove(marker(), ignored);
    const long abortEnd = run_self(L"abort");
    CHECK_MSG(abortEnd == 3, "exit code " + std::to_string(abortEnd));
    CHECK_MSG(helper_ran_within_ten_seconds(), "no helper after abort()");

    // A program that does not crash starts no helper.
    fs::remove(marker(), ignored);
    CHECK(run_self(L"nothing") == 0);
    CHECK(!fs::exists(marker()));
    return self_test::finish();
}
