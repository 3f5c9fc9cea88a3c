// Chooses the port back-end from VELMORA_PORT's value. The programs never ask
// which back-end they got: every one gives the same two entry points.

#include "device/backends.h"
#include "device/port_library.h"
#include "device/viewer_files.h"

#include <string>
#include <string_view>
#include <utility>

namespace velmora::device {

namespace {

constexpr std::string_view kSimulated = "sim";
constexpr std::string_view kPpdev = "ppdev";
constexpr std::string_view kInpout = "inpout";
constexpr const char* kDefaultPpdevDevice = "/dev/parport0";

// The back-ends this build has, and the one an empty VELMORA_PORT binds.
#if defined(_WIN32)
constexpr bool kHasPpdev = false;
constexpr bool kHasInpout = true;
constexpr PortKind kDefaultKind = PortKind::Inpout;
#elif defined(__linux__)
constexpr bool kHasPpdev = true;
constexpr bool kHasInpout = false;
constexpr PortKind kDefaultKind = PortKind::Ppdev;
#else
constexpr bool kHasPpdev = false;
constexpr bool kHasInpout = false;
constexpr PortKind kDefaultKind = PortKind::Simulated;  // no real port back-end on this system
#endif

// A port with a reason and no entries: complete() is false, reads give 0 and writes do nothing.
PortLibrary unbound(std::string problem)
{
    PortLibrary port;
    port.problem = std::move(problem);
    return port;
}

std::string quoted(std::string_view choice)
{
    return "VELMORA_PORT=\"" + std::string(choice) + "\"";
}

// The back-ends this build has, for messages.
#if defined(_WIN32)
constexpr const char* kAvailableHere = "inpout or sim[:PATH]";
#elif defined(__linux__)
constexpr const char* kAvailableHere = "sim[:PATH] or ppdev[:DEVICE]";
#else
constexpr const char* kAvailableHere = "sim[:PATH]";
#endif

// On Linux, "inpout" gives: VELMORA_PORT="inpout": the port-I/O DLL exists only on Windows; here
// use sim[:PATH] or ppdev[:DEVICE].
[[maybe_unused]] PortLibrary not_here(std::string_view choice, const std::string& why)
{
    return unbound(quoted(choice) + ": " + why + "; here use " + kAvailableHere);
}

}  // namespace

PortChoice parse_port_choice(std::string_view choice)
{
    // Only the first colon splits, so a path may contain more of them: "sim:C:\v" has the argument
    // "C:\v".
    const std::size_t colon = choice.find(':');
    if (colon == std::string_view::npos)
        return {std::string(choice), {}};
    // With the colon last, the second substr starts at the end and is empty, so "sim:" and "sim"
    // come out alike.
    return {std::string(choice.substr(0, colon)), std::string(choice.substr(colon + 1))};
}

std::string_view port_kind_name(PortKind kind)
{
    // Without a default label a compiler can warn about a kind that was added but not named here.
    switch (kind) {
    case PortKind::Simulated:
        return kSimulated;
    case PortKind::Ppdev:
        return kPpdev;
    case PortKind::Inpout:
        return kInpout;
    case PortKind::Unknown:
        break;
    }
    return {};
}

ResolvedPortChoice resolve_port_choice(const char* choice)
{
    ResolvedPortChoice resolved;
    // The default is put in as text and then parsed like a typed value, so both take the same
    // path. On Linux null becomes "ppdev", then the device /dev/parport0.
    resolved.text = choice != nullptr && choice[0] != '\0' ? choice : std::string(port_kind_name(kDefaultKind));
    const PortChoice parsed = parse_port_choice(resolved.text);
    if (parsed.kind == kSimulated) {
        resolved.kind = PortKind::Simulated;
        resolved.viewer = parsed.argument.empty() ? default_viewer_state_path() : parsed.argument;
        resolved.availableHere = true;
    } else if (parsed.kind == kPpdev) {
        resolved.kind = PortKind::Ppdev;
        resolved.viewer = parsed.argument.empty() ? std::string(kDefaultPpdevDevice) : parsed.argument;
        // The kind is set even where its back-end is not built in, so that bind_port_library() can
        // say why it is refused instead of calling it unknown.
        resolved.availableHere = kHasPpdev;
    } else if (parsed.kind == kInpout && parsed.argument.empty()) {
        // "inpout:" still gets here because its argument is empty; "inpout:x" does not and stays
        // Unknown.
        resolved.kind = PortKind::Inpout;
        resolved.availableHere = kHasInpout;
    }
    return resolved;
}

std::string simulated_viewer_path(const char* choice)
{
    const ResolvedPortChoice resolved = resolve_port_choice(choice);
    // The kind has to be checked first: for ppdev, `viewer` is a device path and not a state file.
    return resolved.kind == PortKind::Simulated ? resolved.viewer : default_viewer_state_path();
}

PortLibrary bind_port_library(const char* choice, Clock& clock)
{
    const ResolvedPortChoice port = resolve_port_choice(choice);
    // The #if branches keep calls to another system's back-end out of the build; an ordinary if
    // would still need those functions to be declared. A kind that is not available comes back as
    // an unbound port with its problem set.
    switch (port.kind) {
    case PortKind::Simulated:
        return bind_simulated_viewer(port.viewer, clock);
    case PortKind::Ppdev:
#if defined(__linux__)
        return bind_ppdev(port.viewer);
#else
        return not_here(port.text, "ppdev exists only on Linux");
#endif
    case PortKind::Inpout:
#if defined(_WIN32)
        return bind_inpout32();
#else
        return not_here(port.text, "the port-I/O DLL exists only on Windows");
#endif
    case PortKind::Unknown:
        break;
    }
    // Names all three kinds, while not_here() names those of this build.
    return unbound(quoted(port.text) + " is not a port: use sim[:PATH], ppdev[:DEVICE] or inpout");
}

}  // namespace velmora::device
