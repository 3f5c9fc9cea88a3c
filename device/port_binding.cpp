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

[[maybe_unused]] PortLibrary not_here(std::string_view choice, const std::string& why)
{
    return unbound(quoted(choice) + ": " + why + "; here use " + kAvailableHere);
}

}  // namespace

PortChoice parse_port_choice(std::string_view choice)
{
    const std::size_t colon = choice.find(':');
    if (colon == std::string_view::npos)
        return {std::string(choice), {}};
    return {std::string(choice.substr(0, colon)), std::string(choice.substr(colon + 1))};
}

std::string simulated_viewer_path(const char* choice)
{
    const PortChoice parsed = parse_port_choice(choice != nullptr ? choice : "");
    if (parsed.kind == kSimulated && !parsed.argument.empty())
        return parsed.argument;
    return default_viewer_state_path();
}

PortLibrary bind_port_library(const char* choice, Clock& clock)
{
    std::string_view text = choice != nullptr ? std::string_view(choice) : std::string_view();
    if (text.empty()) {
#if defined(_WIN32)
        text = kInpout;
#elif defined(__linux__)
        text = kPpdev;
#else
        text = kSimulated;  // no real port back-end on this system
#endif
    }
    const PortChoice parsed = parse_port_choice(text);

    if (parsed.kind == kInpout && parsed.argument.empty()) {
#if defined(_WIN32)
        return bind_inpout32();
#else
        return not_here(text, "the port-I/O DLL exists only on Windows");
#endif
    }

    if (parsed.kind == kPpdev) {
#if defined(__linux__)
        return bind_ppdev(parsed.argument.empty() ? std::string(kDefaultPpdevDevice) : parsed.argument);
#else
        return not_here(text, "ppdev exists only on Linux");
#endif
    }

    if (parsed.kind == kSimulated)
        return bind_simulated_viewer(parsed.argument, clock);  // none: the default file

    return unbound(quoted(text) + " is not a port: use sim[:PATH], ppdev[:DEVICE] or inpout");
}

}  // namespace velmora::device
