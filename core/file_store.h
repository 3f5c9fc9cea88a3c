#pragma once
// A small seam for files that must never be seen half-written: read a whole
// file while no other program may open it, and replace a file in one step.
// On Windows the names are wide (UTF-16) and other programs are kept out by
// the share mode; on POSIX systems by an exclusive advisory lock, which the
// programs of this system all take. Where the file system refuses such locks
// altogether (NFS and some network shares), the file is read and replaced
// without one, and one line on stderr says so (core/file_store_posix.h).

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
//
// A read-only file is never replaced: false when this program may not write
// the old file, or when nobody may (no write permission at all, or Windows's
// read-only attribute), even for an administrator; a file frozen that way is
// meant to stay as it is. On POSIX systems a symbolic link is followed: its
// target is replaced, the new file being written beside the target, and the
// link stays. A replaced file keeps its permissions; a new one gets those
// the umask leaves.
//
// Durability::Synced flushes the new file (and, on POSIX systems, its
// folder) before it counts as done: what must survive a power cut. Lazy
// leaves that to the system, for a file that is made anew every few seconds
// and whose loss in a power cut costs nothing, where each flush would only
// wear the disk; the replacement is still one step.
enum class Durability { Synced, Lazy };
bool replace_file(const std::filesystem::path& path, std::string_view bytes,
                  Durability durability = Durability::Synced);

}  // namespace velmora::files
