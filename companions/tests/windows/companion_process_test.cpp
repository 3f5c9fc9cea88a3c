// The four programs as Windows processes against the stand-in INPOUT32.DLL:
// what reaches the port, exit codes, and what they say when the library or
// one of its entry points is missing.
//   companion_process_test PROGRAM-FOLDER STAND-IN-FOLDER [quick|time-limit]
// PROGRAM-FOLDER holds the four .exe files and no INPOUT32.DLL; STAND-IN-FOLDER
// holds a folder per stand-in variant (complete, no_inp32, no_out32) with
// its INPOUT32.DLL. Each run puts one variant's folder on PATH, which the
// system's library search reads; "time-limit" runs only the go_home case whose
// drum never reaches zero (it takes the whole time limit).

#include "companions/tests/text_lines.h"
#include "companions/tests/windows/self_test.h"
#include "companions/tests/windows/windows_paths.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using velmora::testing::lines_of;

std::string programFolder;
std::string standInFolder;
std::string workFolder;

struct ProcessResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
    std::string err;
    std::vector<std::string> log;  // the stand-in's record of every call
    bool logExists = false;
};

std::string read_text(const std::string& path, bool* exists = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    if (exists)
        *exists = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    std::string result = text.str();
    std::string withoutCr;
    for (char c : result) {
        if (c != '\r')
            withoutCr += c;
    }
    return withoutCr;
}

HANDLE inheritable_file(const std::string& path)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Setup {
    const char* variant;      // stand-in folder put on PATH; "none": no DLL anywhere
    const char* zeroAfter;    // STAND_IN_ZERO_AFTER
    const char* velmoraPort;  // VELMORA_PORT, nullptr: unset (the default)
};

// Runs one program with the environment of `setup`; the child inherits it.
ProcessResult run(const std::string& program, const Setup& setup, const std::string& arguments = "")
{
    const std::string logPath = workFolder + "\\stand_in.log";
    const std::string outPath = workFolder + "\\stdout.txt";
    const std::string errPath = workFolder + "\\stderr.txt";
    DeleteFileA(logPath.c_str());

    const std::string dllFolder = standInFolder + "\\" + setup.variant;
    SetEnvironmentVariableA("PATH", (dllFolder + ";C:\\windows\\system32;C:\\windows").c_str());
    SetEnvironmentVariableA("STAND_IN_LOG", logPath.c_str());
    SetEnvironmentVariableA("STAND_IN_ZERO_AFTER", setup.zeroAfter);
    SetEnvironmentVariableA("VELMORA_PORT", setup.velmoraPort);

    ProcessResult result;
    HANDLE out = inheritable_file(outPath);
    HANDLE err = inheritable_file(errPath);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + programFolder + "\\" + program + ".exe\"" + arguments;
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        workFolder.c_str(), &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (!CHECK_MSG(started, commandLine + " (error " + std::to_string(GetLastError()) + ")"))
        return result;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        CHECK_MSG(false, program + " did not end within 60 s");
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    result.out = read_text(outPath);
    result.err = read_text(errPath);
    result.log = lines_of(read_text(logPath, &result.logExists));
    return result;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + " | ";
    return text;
}

std::string describe(const std::string& program, const ProcessResult& result)
{
    return program + ": exit " + std::to_string(result.exitCode) + ", stderr \"" + result.err + "\", log " +
           joined(result.log);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void check_sends(const std::string& program, const Setup& setup, const std::vector<std::string>& expectedLog)
{
    const ProcessResult result = run(program, setup);
    const std::string what = describe(program, result);
    CHECK_MSG(result.exitCode == 0, what);
    CHECK_MSG(result.err.empty() && result.out.empty(), what);
    CHECK_MSG(result.log == expectedLog, what + " expected " + joined(expectedLog));
}

void quick_cases()
{
    const Setup atZero{"complete", "0", nullptr};
    const Setup explicitChoice{"complete", "0", "inpout"};

    check_sends("light_up", atZero, {"loaded", "Out32 888 2"});
    check_sends("light_up", explicitChoice, {"loaded", "Out32 888 2"});
    check_sends("light_out", atZero, {"loaded", "Out32 888 0"});
    check_sends("step_ahead", atZero, {"loaded", "Out32 888 3", "Out32 888 2"});

    // Status reads carry noise outside bits 4 and 5 (0x120F): the zero
    // position is 0x120F, away from it 0x123F.
    check_sends("go_home", atZero, {"loaded", "Out32 888 0", "Inp32 889 0x120F"});
    check_sends("go_home", Setup{"complete", "5", nullptr},
                {"loaded", "Out32 888 0", "Inp32 889 0x123F", "Out32 888 1", "Inp32 889 0x123F x5", "Inp32 889 0x120F",
                 "Out32 888 0"});

    // A library without one of its entry points, or none at all: nothing is
    // called, nothing crashes, one line says why.
    struct Broken {
        Setup setup;
        const char* reason;
        bool loads;
    };
    const Broken broken[] = {
        {{"no_out32", "5", nullptr}, "INPOUT32.DLL has no entry point Out32", true},
        {{"no_inp32", "5", nullptr}, "INPOUT32.DLL has no entry point Inp32", true},
        {{"none", "5", nullptr}, "INPOUT32.DLL could not be loaded (error 126)", false},
    };
    for (const char* program : {"light_up", "light_out", "go_home", "step_ahead"}) {
        for (const Broken& b : broken) {
            const ProcessResult result = run(program, b.setup);
            const std::string what = describe(program, result) + " with " + b.setup.variant;
            CHECK_MSG(result.exitCode == 1, what);
            CHECK_MSG(result.err == std::string(program) + ": " + b.reason + "\n", what);
            if (b.loads)
                CHECK_MSG(result.log == std::vector<std::string>{"loaded"}, what);
            else
                CHECK_MSG(!result.logExists, what);
        }
    }

    // The programs take no arguments; --help and --version show their texts.
    const ProcessResult help = run("step_ahead", atZero, " --help");
    CHECK_MSG(help.exitCode == 0 && contains(help.out, "Velmora viewer Quenlo: change slide"),
              describe("step_ahead --help", help));
    CHECK_MSG(help.log.empty(), describe("step_ahead --help", help));
    const ProcessResult version = run("go_home", atZero, " --version");
    CHECK_MSG(version.exitCode == 0 && contains(version.out, "go_home") &&
                  contains(version.out, "Velmora viewer Quenlo: return to zero"),
              describe("go_home --version", version));
    const ProcessResult wrong = run("light_up", atZero, " now");
    CHECK_MSG(wrong.exitCode == 2 && contains(wrong.err, "Usage: light_up") && wrong.log.empty(),
              describe("light_up now", wrong));
}

void time_limit_case()
{
    const ProcessResult result = run("go_home", Setup{"complete", "never", nullptr});
    const std::string what = describe("go_home", result);
    CHECK_MSG(result.exitCode == 3, what);
    CHECK_MSG(lines_of(result.err).size() == 1 && contains(result.err, "did not reach its zero position"), what);
    CHECK_MSG(result.log.size() >= 5 && result.log[3] == "Out32 888 1", what);
    CHECK_MSG(!result.log.empty() && result.log.back() == "Out32 888 0", what);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: companion_process_test PROGRAM-FOLDER STAND-IN-FOLDER [quick|time-limit]\n");
        return 2;
    }
    programFolder = windows_path(argv[1]);
    standInFolder = windows_path(argv[2]);
    const std::string which = argc == 4 ? argv[3] : "quick";

    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    workFolder = current;

    if (which == "time-limit")
        time_limit_case();
    else
        quick_cases();
    return self_test::finish();
}
