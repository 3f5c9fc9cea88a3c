// The Windows port back-end: the port-I/O library INPOUT32.DLL, loaded at run
// time by its bare name so that the system's library search finds it (next
// to the program, in the system folder, on PATH).

#include "device/backends.h"

#include <windows.h>

#include <string>

namespace velmora::device {

namespace {

// As the library publishes them; __stdcall matters on 32-bit x86 only.
using Inp32Entry = short(__stdcall*)(short address);
using Out32Entry = void(__stdcall*)(short address, short value);

// GetProcAddress hands back a generic FARPROC; going through void(*)() tells
// the compiler the cast to the real signature is deliberate.
template <typename Entry>
Entry look_up(HMODULE library, const char* name)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

void add_problem(PortLibrary& port, const std::string& text)
{
    port.problem += port.problem.empty() ? text : "; " + text;
}

// The programs of one session take turns on the port through one named
// mutex, held for a sequence. A mutex whose holder ended without releasing
// it (WAIT_ABANDONED) is ours all the same.
constexpr const char* kPortMutexName = "Local\\velmora-viewer-port";
constexpr DWORD kMutexCheckMs = 10;

PortClaim claim_port_mutex(const StopRequested& stop)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, kPortMutexName);
    if (mutex == nullptr)
        return {{}, "cannot make the port's mutex (error " + std::to_string(GetLastError()) + ")", false};
    const ULONGLONG giveUpAt = GetTickCount64() + static_cast<ULONGLONG>(kPortClaimLimit.count());
    for (;;) {
        const DWORD waited = WaitForSingleObject(mutex, kMutexCheckMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return {std::shared_ptr<void>(mutex,
                                          [](HANDLE held) {
                                              ReleaseMutex(held);
                                              CloseHandle(held);
                                          }),
                    {},
                    false};
        if (waited != WAIT_TIMEOUT || GetTickCount64() >= giveUpAt || (stop && stop())) {
            CloseHandle(mutex);
            if (stop && stop())
                return {{}, {}, true};
            return {{},
                    "another program has held the port for " + std::to_string(kPortClaimLimit.count() / 1000) + " s",
                    false};
        }
    }
}

}  // namespace

// A program loads only a library built for its own kind of processor: the
// 64-bit console needs a 64-bit INPOUT32.DLL, the 32-bit programs a 32-bit one.
std::string wrong_kind_of_library()
{
    if constexpr (sizeof(void*) == 8)
        return ": the INPOUT32.DLL found is not a 64-bit library; this 64-bit program needs the 64-bit "
               "build of INPOUT32.DLL in its own folder";
    else
        return ": the INPOUT32.DLL found is not a 32-bit library; this 32-bit program needs the 32-bit "
               "build of INPOUT32.DLL in its own folder";
}

PortLibrary bind_inpout32()
{
    PortLibrary port;
    // Never released: the library stays loaded for the life of the program.
    const HMODULE library = LoadLibraryA("INPOUT32.DLL");
    if (!library) {
        const DWORD error = GetLastError();
        port.problem = "INPOUT32.DLL could not be loaded (error " + std::to_string(error) + ")";
        if (error == ERROR_BAD_EXE_FORMAT)
            port.problem += wrong_kind_of_library();
        return port;
    }
    port.loaded = true;
    port.claim = [](Clock&, const StopRequested& stop) { return claim_port_mutex(stop); };

    if (const auto inp32 = look_up<Inp32Entry>(library, "Inp32")) {
        port.readPort = [inp32](std::uint16_t address) {
            return static_cast<std::uint16_t>(inp32(static_cast<short>(address)));
        };
    } else {
        add_problem(port, "INPOUT32.DLL has no entry point Inp32");
    }

    if (const auto out32 = look_up<Out32Entry>(library, "Out32")) {
        port.writePort = [out32](std::uint16_t address, std::uint16_t value) {
            out32(static_cast<short>(address), static_cast<short>(value));
        };
    } else {
        add_problem(port, "INPOUT32.DLL has no entry point Out32");
    }
    return port;
}

}  // namespace velmora::device
