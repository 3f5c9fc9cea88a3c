// Which viewer a console drives, read from VELMORA_PORT the way binding reads
// it; the lock itself is in console_lock_posix.cpp / console_lock_windows.cpp.
#include "device/console_lock.h"

#include "core/utf8_names.h"
#include "device/port_library.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace velmora::device {

namespace {

constexpr std::string_view kSimulated = "sim";
constexpr std::string_view kPpdev = "ppdev";
constexpr std::string_view kInpout = "inpout";
// The device bind_port_library() opens for "ppdev" without one.
constexpr const char* kDefaultPpdevDevice = "/dev/parport0";

// The port kind of an empty VELMORA_PORT, as bind_port_library() chooses it.
std::string_view default_kind()
{
#if defined(_WIN32)
    return kInpout;
#elif defined(__linux__)
    return kPpdev;
#else
    return kSimulated;
#endif
}

// One spelling per file: two consoles that name the same file differently
// (relative, through a link to it) still find the same lock.
std::string one_spelling(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path_from_utf8(path), error);
    if (error)
        return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return utf8_from_path(error ? absolute.lexically_normal() : resolved);
}

}  // namespace

std::string ConsoleLockTarget::description() const
{
    if (kind == kSimulated)
        return "the simulated viewer " + viewer;
    if (kind == kPpdev)
        return "the viewer on " + viewer;
    return "the viewer on this PC's parallel port (INPOUT32.DLL)";
}

std::optional<ConsoleLockTarget> console_lock_target(const char* choice)
{
    const std::string_view text = choice != nullptr ? std::string_view(choice) : std::string_view();
    PortChoice parsed = parse_port_choice(text.empty() ? default_kind() : text);
    if (parsed.kind == kSimulated)
        return ConsoleLockTarget{parsed.kind, one_spelling(simulated_viewer_path(choice))};
#if defined(__linux__)
    if (parsed.kind == kPpdev)
        return ConsoleLockTarget{parsed.kind,
                                 one_spelling(parsed.argument.empty() ? kDefaultPpdevDevice : parsed.argument)};
#endif
#if defined(_WIN32)
    if (parsed.kind == kInpout && parsed.argument.empty())
        return ConsoleLockTarget{parsed.kind, {}};
#endif
    return std::nullopt;  // a port this build cannot bind drives no viewer
}

}  // namespace velmora::device
