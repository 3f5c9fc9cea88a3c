// Choosing and binding the port back-end from VELMORA_PORT's value.

#include "device/port_library.h"

#include "core/clock.h"
#include "device/backends.h"
#include "device/simulated_viewer.h"
#include "device/tests/temp_folder.h"
#include "device/viewer_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velmora::device {
namespace {

using testing::TempFolder;

// Checks the whole shape of a failed binding: no entries, no back-end, and a problem that contains
// the given part. A part is enough because the rest of the text may come from the system.
void expect_unbound(const PortLibrary& port, const std::string& problemPart)
{
    EXPECT_FALSE(port.loaded);
    EXPECT_FALSE(port.complete());
    EXPECT_FALSE(port.readPort);
    EXPECT_FALSE(port.writePort);
    EXPECT_FALSE(port.backEnd);
    EXPECT_NE(port.problem.find(problemPart), std::string::npos) << port.problem;
    // Still safe to use: reads give 0, writes go nowhere.
    EXPECT_EQ(port.read(kDataRegister + 1), 0);
    // Nothing is asserted here; the call passes by returning. Calling the empty entry directly
    // would throw std::bad_function_call.
    port.write(kDataRegister, kLampBit);
}

TEST(PortBinding, ChoicesThatBindNothingSayWhy)
{
    // Where the reason differs between systems, the row asks just for the path, which the problem
    // must name.
    const struct {
        const char* choice;
        const char* problemPart;
    } cases[] = {
        {"foo", "VELMORA_PORT=\"foo\" is not a port: use sim[:PATH], ppdev[:DEVICE] or inpout"},
        {"SIM", "VELMORA_PORT=\"SIM\" is not a port"},
        {"simulated", "is not a port"},
        {"inpout:C:\\x.dll", "is not a port"},
        {"sim:/nonexistent-dir/x", "/nonexistent-dir/x"},
        {"ppdev:/nonexistent", "/nonexistent"},
        {"ppdev:/dev/null", "/dev/null"},  // opens, but is no parallel port
#ifdef _WIN32
        {"inpout", "INPOUT32.DLL could not be loaded"},  // none here
#else
        {"inpout", "only on Windows"},
#endif
    };
    // Each row binds with a clock of its own, and the trace names the choice when a check in the
    // helper fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        VirtualClock clock;
        expect_unbound(bind_port_library(c.choice, clock), c.problemPart);
    }
}

#ifdef __linux__
TEST(PortBinding, MissingPpdevDeviceReportsTheSystemsReason)
{
    // Goes to the back-end directly, without the choice's parsing. open() fails with ENOENT, and
    // open_failure puts the system's text for it into the problem.
    const PortLibrary port = bind_ppdev("/nonexistent");
    expect_unbound(port, "No such file or directory");
}

TEST(PortBinding, PlatformDefaultIsTheFirstParallelPort)
{
    // Nothing here has a parallel port, so the default fails, naming the device.
    VirtualClock clock;
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // let it be deduced.
    for (const char* choice : {static_cast<const char*>(nullptr), "", "ppdev"}) {
        SCOPED_TRACE(choice == nullptr ? "(unset)" : choice);
        const PortLibrary port = bind_port_library(choice, clock);
        // The skip leaves the whole test, not just this round, since a port that binds makes the
        // remaining checks meaningless.
        if (port.loaded)
            GTEST_SKIP() << "this machine has /dev/parport0";
        expect_unbound(port, "/dev/parport0");
    }
}

#endif

TEST(PortBinding, SimulatedViewerAtAPathBindsBothEntries)
{
    TempFolder folder;
    VirtualClock clock;
    // The file does not exist yet; binding creates it as a fresh viewer standing at zero.
    const std::string path = folder.file("viewer");
    const std::string choice = "sim:" + path;
    const PortLibrary port = bind_port_library(choice.c_str(), clock);
    ASSERT_TRUE(port.complete()) << port.problem;
    EXPECT_TRUE(port.problem.empty());

    port.write(kDataRegister, kLampBit);
    // A second viewer over the same file, as another program would open it. It sees the lamp
    // because the write went into the file and not just into the port's memory.
    SimulatedViewer viewer(path, clock);
    EXPECT_TRUE(viewer.state().lamp);
    // The sensor bits read 0 while the drum stands at zero, and all of them are set away from it,
    // as after the reset to slide 4 below.
    EXPECT_EQ(port.read(kDataRegister + 1) & kZeroSensorBits, 0);
    // Changed behind the port's back: the port must read the file again and not answer from the
    // drum it saw last.
    viewer.reset(10, 4);
    EXPECT_EQ(port.read(kDataRegister + 1) & kZeroSensorBits, kZeroSensorBits);
}

TEST(PortBinding, SimulatedViewerAnswersOnlyAtItsTwoRegisters)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string path = folder.file("viewer");
    const PortLibrary port = bind_simulated_viewer(path, clock);
    ASSERT_TRUE(port.complete()) << port.problem;

    // Asks the raw entry, not read(). Foreign addresses give all ones, the same answer as the
    // ppdev back-end's.
    for (std::uint16_t address : {std::uint16_t{0}, std::uint16_t{888 + 2}, std::uint16_t{0x278 + 1}})
        EXPECT_EQ(port.readPort(address), 0xFF) << address;
    // Writing to the status register is ignored just like writing to a foreign address, so the
    // data register stays 0.
    port.write(kDataRegister + 1, kLampBit);
    port.write(0x278, kLampBit);
    SimulatedViewer viewer(path, clock);
    EXPECT_EQ(viewer.state().data, 0);
}

TEST(PortBinding, SimulatedViewerLivesAsLongAsItsEntries)
{
    TempFolder folder;
    VirtualClock clock;
    // Declared outside the block so that the copied entry outlives its PortLibrary. The clock is
    // outside too, because the viewer's store keeps a reference to it.
    PortLibrary::WriteEntry write;
    {
        PortLibrary port = bind_simulated_viewer(folder.file("viewer"), clock);
        ASSERT_TRUE(port.complete());
        write = port.writePort;
    }
    // The PortLibrary is gone by now. The copied entry alone must keep the viewer alive, or this
    // call would reach a destroyed object.
    write(kDataRegister, kLampBit | kMotorBit);
    SimulatedViewer viewer(folder.file("viewer"), clock);
    EXPECT_TRUE(viewer.state().motor);
}

TEST(PortBinding, FileThatHoldsNoViewerIsNotBound)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string path = folder.file("notes.txt");
    {
        // The inner block closes the file before binding, so the text has been flushed when the
        // viewer reads it.
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("not a viewer\n", file);
        std::fclose(file);
    }
    // The store reads the file once while it is being built. The parse error leaves the
    // constructor as an exception, and bind_simulated_viewer turns it into the port's problem.
    expect_unbound(bind_simulated_viewer(path, clock), "not a simulated viewer");
}

TEST(PortBinding, ViewerFileBrokenInUseReadsZeroAndIgnoresWrites)
{
    TempFolder folder;
    VirtualClock clock;
    const std::string path = folder.file("viewer");
    const PortLibrary port = bind_simulated_viewer(path, clock);
    ASSERT_TRUE(port.complete());
    {
        // Overwritten after a good binding. The store reuses its parsed drum only while the text
        // is unchanged, so this new text is parsed and refused at the next access.
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("garbage\n", file);
        std::fclose(file);
    }
    ::testing::internal::CaptureStderr();
    // A viewer that fails in use reads 0, not the 0xFF of a foreign address, and no exception
    // reaches the caller.
    EXPECT_EQ(port.read(kDataRegister + 1), 0);
    port.write(kDataRegister, kMotorBit);
    EXPECT_EQ(port.read(kDataRegister + 1), 0);
    const std::string complaint = ::testing::internal::GetCapturedStderr();
    // Said once, not at every access.
    EXPECT_NE(complaint.find(path), std::string::npos) << complaint;
    // The first newline is also the last character, so three failing accesses gave one line. An
    // empty complaint would pass this check, with npos on both sides; the check before it rules
    // that out.
    EXPECT_EQ(complaint.find('\n'), complaint.size() - 1) << complaint;
}

TEST(PortChoice, IsTakenApartAtItsFirstColon)
{
    // Without a colon the whole text is the kind and the argument is empty, so "sim" and "sim:"
    // come out alike. A leading colon gives an empty kind, which is left for the caller to judge.
    const struct {
        const char* choice;
        const char* kind;
        const char* argument;
    } cases[] = {
        {"", "", ""},
        {"sim", "sim", ""},
        {"sim:", "sim", ""},
        {"sim:/run/user/1000/v", "sim", "/run/user/1000/v"},
        {"sim:C:\\exhibit\\viewer", "sim", "C:\\exhibit\\viewer"},  // a Windows path keeps its colon
        {"ppdev:/dev/parport1", "ppdev", "/dev/parport1"},
        {":x", "", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        const PortChoice parsed = parse_port_choice(c.choice);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.argument, c.argument);
    }
}

TEST(PortChoice, NamesTheSimulatedViewersFileOnlyAsSimColonPath)
{
    // viewer_sim and the viewer's window look at the file that the programs
    // would drive with the same VELMORA_PORT: anything but sim:PATH is the
    // default file.
    const std::string fallback = default_viewer_state_path();
    // Kinds are matched exactly, case included, so "SIM:" with a path falls back to the default
    // file. A path that is accepted comes back as written, with a relative one left relative.
    const struct {
        const char* choice;
        std::string path;
    } cases[] = {
        {nullptr, fallback},
        {"", fallback},
        {"sim", fallback},
        {"sim:", fallback},
        {"sim:/srv/exhibit/viewer", "/srv/exhibit/viewer"},
        {"sim:relative/viewer", "relative/viewer"},
        {"sim:C:\\exhibit\\viewer", "C:\\exhibit\\viewer"},
        {"SIM:/srv/exhibit/viewer", fallback},
        {"simulated:/srv/exhibit/viewer", fallback},
        {"ppdev", fallback},
        {"ppdev:/dev/parport1", fallback},
        {"inpout", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice == nullptr ? "(unset)" : c.choice);
        EXPECT_EQ(simulated_viewer_path(c.choice), c.path);
    }
}

TEST(PortChoice, IsResolvedWithThisSystemsDefaults)
{
    const std::string defaultFile = default_viewer_state_path();
#if defined(_WIN32)
    // The expected defaults are spelled out for each system, not asked of the code under test.
    const PortKind defaultKind = PortKind::Inpout;
    const char* defaultName = "inpout";
    const bool hasPpdev = false;
    const bool hasInpout = true;
#elif defined(__linux__)
    const PortKind defaultKind = PortKind::Ppdev;
    const char* defaultName = "ppdev";
    const bool hasPpdev = true;
    const bool hasInpout = false;
#else
    const PortKind defaultKind = PortKind::Simulated;
    const char* defaultName = "sim";
    const bool hasPpdev = false;
    const bool hasInpout = false;
#endif
    // The viewer that an unset choice leads to: a file, a device, or nothing for inpout, which has
    // no path to name.
    const std::string defaultViewer = defaultKind == PortKind::Simulated ? defaultFile
                                      : defaultKind == PortKind::Ppdev   ? "/dev/parport0"
                                                                         : "";
    const struct {
        const char* choice;
        PortKind kind;
        // The choice as it was given, a trailing colon included; an unset or empty one is replaced
        // by the default's name.
        std::string text;
        std::string viewer;
        // Separate from the kind: "ppdev" is recognised on every system but can be bound only
        // where this is true. An unknown kind is available nowhere.
        bool availableHere;
    } cases[] = {
        {nullptr, defaultKind, defaultName, defaultViewer, true},
        {"", defaultKind, defaultName, defaultViewer, true},
        {"sim", PortKind::Simulated, "sim", defaultFile, true},
        {"sim:", PortKind::Simulated, "sim:", defaultFile, true},
        {"sim:relative/viewer", PortKind::Simulated, "sim:relative/viewer", "relative/viewer", true},
        {"sim:C:\\exhibit\\viewer", PortKind::Simulated, "sim:C:\\exhibit\\viewer", "C:\\exhibit\\viewer", true},
        {"ppdev", PortKind::Ppdev, "ppdev", "/dev/parport0", hasPpdev},
        {"ppdev:", PortKind::Ppdev, "ppdev:", "/dev/parport0", hasPpdev},
        {"ppdev:/dev/parport1", PortKind::Ppdev, "ppdev:/dev/parport1", "/dev/parport1", hasPpdev},
        {"inpout", PortKind::Inpout, "inpout", "", hasInpout},
        {"inpout:0x378", PortKind::Unknown, "inpout:0x378", "", false},
        {"SIM", PortKind::Unknown, "SIM", "", false},
        {"lpt1", PortKind::Unknown, "lpt1", "", false},
        {":sim", PortKind::Unknown, ":sim", "", false},
    };
    // "inpout:0x378" is unknown although "inpout" is not, because that kind takes no argument.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice == nullptr ? "(unset)" : c.choice);
        const ResolvedPortChoice resolved = resolve_port_choice(c.choice);
        EXPECT_EQ(resolved.kind, c.kind);
        EXPECT_EQ(resolved.text, c.text);
        EXPECT_EQ(resolved.viewer, c.viewer);
        EXPECT_EQ(resolved.availableHere, c.availableHere);
    }
}

TEST(PortChoice, EachKindHasTheNameItIsChosenBy)
{
    // Name and choice must lead back to each other. Unknown is kept out of the loop: its name is
    // empty, and an empty choice would resolve to the system's default.
    for (const PortKind kind : {PortKind::Simulated, PortKind::Ppdev, PortKind::Inpout}) {
        const std::string name(port_kind_name(kind));
        SCOPED_TRACE(name);
        EXPECT_EQ(resolve_port_choice(name.c_str()).kind, kind);
    }
    EXPECT_EQ(port_kind_name(PortKind::Unknown), "");
}

TEST(PortChoice, SimWithoutAPathBindsTheDefaultFile)
{
    TempFolder folder;
    // The default file lies under one of these, by system.
    const std::string here = folder.path().string();
    // Both variables are set before anything is bound, so the default file lands in the temporary
    // folder and not in the user's own.
    const velmora::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", here.c_str());
    const velmora::testing::ScopedEnv localData("LOCALAPPDATA", here.c_str());
    VirtualClock clock;
    for (const char* choice : {"sim", "sim:"}) {
        SCOPED_TRACE(choice);
        const PortLibrary port = bind_port_library(choice, clock);
        ASSERT_TRUE(port.complete()) << port.problem;
        port.write(kDataRegister, kLampBit);
        // Opens the file that the choice names by the other route, simulated_viewer_path, to show
        // that binding and looking agree on it.
        SimulatedViewer viewer(simulated_viewer_path(choice), clock);
        EXPECT_TRUE(viewer.state().lamp);
        // Both rounds use the same file. Without putting the lamp out, the second round would find
        // it lit even if its own write were lost.
        port.write(kDataRegister, 0);
    }
}

TEST(PortLibraryEntries, MissingEntriesReadZeroAndCallNothing)
{
    int calls = 0;
    PortLibrary onlyRead;
    onlyRead.loaded = true;
    // Returns more than 8 bits on purpose: read() must cut 0x1234 down to 0x34.
    onlyRead.readPort = [&calls](std::uint16_t) -> std::uint16_t {
        ++calls;
        return 0x1234;
    };
    // Being loaded is not enough; a complete port needs both entries.
    EXPECT_FALSE(onlyRead.complete());
    EXPECT_EQ(onlyRead.read(kDataRegister + 1), 0x34);  // low 8 bits only
    onlyRead.write(kDataRegister, 3);
    // Still 1, from the read: the write had no entry to call.
    EXPECT_EQ(calls, 1);

    PortLibrary onlyWrite;
    onlyWrite.loaded = true;
    onlyWrite.writePort = [&calls](std::uint16_t address, std::uint16_t value) {
        ++calls;
        EXPECT_EQ(address, kDataRegister);
        EXPECT_EQ(value, 0x32);
    };
    EXPECT_EQ(onlyWrite.read(kDataRegister + 1), 0);
    onlyWrite.write(kDataRegister, 0x32);
    // The count goes from 1 to 2 by the write alone; the read before it gave 0 without calling
    // anything.
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace velmora::device
