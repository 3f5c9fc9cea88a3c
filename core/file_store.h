#pragma once
// A small seam for files that must never be seen half-written: read a whole
// file while no other program may open it, and replace a file in one step.
// On Windows the names are wide (UTF-16) and other programs are kept out by
// the share mode; on POSIX systems by an exclusive advisory lock, which the
// programs of this system all take.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::files {

// The whole content of the regular file `path`, read while no other program
// may open it; nothing when the file cannot be opened or read (missing, a
// folder, no permission, held open by another program).
std::optional<std::string> read_file_exclusively(const std::filesystem::path& path);

// Replaces `path` by a file holding exactly `bytes`: they are written to a new
// file in the same folder, flushed to the disk, and the new file then takes
// the old one's place in one step. False when any of it fails (no
// permission, the disk full, the old file held open by another program, a
// folder of that name): the old file is then left as it was and the new one
// removed.
bool replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmora::files
