// The INPOUT32.DLL binding against the project's stand-in library, one
// variant per run (a loaded DLL stays loaded, so each variant needs a process
// of its own):
//   inpout_binding_test complete|no_inp32|no_out32|other_kind|missing <folder of that variant's INPOUT32.DLL>
// The variant's folder is put on the DLL search path with SetDllDirectory;
// the test's own folder holds no INPOUT32.DLL.

#include "companions/tests/windows/self_test.h"
#include "companions/tests/windows/windows_paths.h"
#include "core/clock.h"
#include "device/backends.h"
#include "device/port_library.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using velmora::device::PortLibrary;

namespace {

std::string read_log()
{
    const char* path = std::getenv("STAND_IN_LOG");
    if (!path)
        return {};
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What every way of asking for this back-end must give.
void check_binding(const std::string& variant, const PortLibrary& port, const char* how)
{
    const std::string where = std::string(how) + ": problem \"" + port.problem + "\"";
    if (variant == "complete") {
        CHECK_MSG(port.loaded, where);
        CHECK_MSG(port.complete(), where);
        CHECK_MSG(port.problem.empty(), where);
    } else if (variant == "no_inp32") {
        CHECK_MSG(port.loaded, where);
        CHECK_MSG(!port.readPort, where);
        CHECK_MSG(static_cast<bool>(port.writePort), where);
        CHECK_MSG(!port.complete(), where);
        CHECK_MSG(contains(port.problem, "Inp32") && !contains(port.problem, "Out32"), where);
    } else if (variant == "no_out32") {
        CHECK_MSG(port.loaded, where);
        CHECK_MSG(static_cast<bool>(port.readPort), where);
        CHECK_MSG(!port.writePort, where);
        CHECK_MSG(!port.complete(), where);
        CHECK_MSG(contains(port.problem, "Out32") && !contains(port.problem, "Inp32"), where);
    } else if (variant == "other_kind") {
        // A 32-bit library for this 64-bit program: ERROR_BAD_EXE_FORMAT.
        CHECK_MSG(!port.loaded, where);
        CHECK_MSG(!port.readPort && !port.writePort, where);
        CHECK_MSG(port.problem == "INPOUT32.DLL could not be loaded (error 193): the INPOUT32.DLL found is not "
                                  "a 64-bit library; this 64-bit program needs the 64-bit build of INPOUT32.DLL "
                                  "in its own folder",
                  where);
    } else {
        CHECK_MSG(!port.loaded, where);
        CHECK_MSG(!port.readPort && !port.writePort, where);
        // ERROR_MOD_NOT_FOUND
        CHECK_MSG(port.problem == "INPOUT32.DLL could not be loaded (error 126)", where);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: inpout_binding_test complete|no_inp32|no_out32|other_kind|missing DLL-FOLDER\n");
        return 2;
    }
    const std::string variant = argv[1];
    if (const char* log = std::getenv("STAND_IN_LOG"))
        std::remove(log);  // left over from an earlier run
    if (!SetDllDirectoryA(windows_path(argv[2]).c_str()) && variant != "missing") {
        std::fprintf(stderr, "cannot use %s as DLL folder (error %lu)\n", argv[2], GetLastError());
        return 2;
    }

    const PortLibrary port = velmora::device::bind_inpout32();
    check_binding(variant, port, "bind_inpout32()");

    // The choices that mean this back-end on Windows: the default and "inpout".
    velmora::SteadyClock clock;
    check_binding(variant, velmora::device::bind_port_library(nullptr, clock), "default choice");
    check_binding(variant, velmora::device::bind_port_library("", clock), "empty choice");
    check_binding(variant, velmora::device::bind_port_library("inpout", clock), "\"inpout\"");

    // Whatever is missing, using the port must not crash: a missing entry
    // point is never called.
    port.write(888, 3);
    const std::uint8_t status = port.read(889);
    const std::string log = read_log();

    if (variant == "complete") {
        CHECK_MSG(contains(log, "Out32 888 3\n"), log);
        // The stand-in puts noise in the high byte and bits 0..3; only the low 8 bits count.
        CHECK_MSG(status == 0x0F, std::to_string(status));
        CHECK(port.readPort(889) == 0x120F);
        port.write(888, 0);
        CHECK_MSG(contains(log + read_log(), "Out32 888 0\n"), read_log());
    } else if (variant == "no_inp32") {
        CHECK(status == 0);
        CHECK_MSG(contains(log, "Out32 888 3\n"), log);
    } else if (variant == "no_out32") {
        CHECK(status == 0x0F);
        CHECK_MSG(!contains(log, "Out32"), log);
    } else {
        CHECK(status == 0);
        CHECK_MSG(log.empty(), log);
    }
    return self_test::finish();
}
