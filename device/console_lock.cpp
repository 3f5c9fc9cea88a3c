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
    if (kind == port_kind_name(PortKind::Simulated))
        return "the simulated viewer " + viewer;
    if (kind == port_kind_name(PortKind::Ppdev))
        return "the viewer on " + viewer;
    return "the viewer on this PC's parallel port (INPOUT32.DLL)";
}

std::optional<ConsoleLockTarget> console_lock_target(const char* choice)
{
    const ResolvedPortChoice port = resolve_port_choice(choice);
    if (port.kind == PortKind::Unknown || !port.availableHere)
        return std::nullopt;  // a port this build cannot bind drives no viewer
    return ConsoleLockTarget{std::string(port_kind_name(port.kind)),
                             port.viewer.empty() ? std::string() : one_spelling(port.viewer)};
}

}  // namespace velmora::device
