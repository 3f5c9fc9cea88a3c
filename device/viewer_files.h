#pragma once
// The simulated viewer's files, one form per operating system: the state
// file, replaced whole at every write, and its lock file `<state>.lock`
// beside it, which carries two kinds of lock:
//   - the change lock, for one read-change-write of the state;
//   - the sequence lock, held by one program for a whole port sequence.
// The two never stand in each other's way. Names are UTF-8.

#include <memory>
#include <optional>
#include <string>

namespace velmora::device {

// How one try at a lock went. Anything else (a lock the system refuses for
// another reason) is thrown as std::runtime_error with the reason.
enum class LockTry { taken, busy };

class ViewerFiles {
public:
    // Checks the state file's folder (it must exist, be a folder and be
    // writable by this user only) and opens the lock file, creating it.
    // Throws std::runtime_error with a readable reason.
    explicit ViewerFiles(std::string statePath);
    ~ViewerFiles();
    ViewerFiles(const ViewerFiles&) = delete;
    ViewerFiles& operator=(const ViewerFiles&) = delete;

    // The state file's whole text; nothing when the file is missing. Throws
    // when it is not a plain file, cannot be read, or is larger than
    // `maxBytes`. Readers take no lock: every write replaces the file in
    // one step, so a read sees the old state or the new one.
    std::optional<std::string> read(std::size_t maxBytes);

    // Writes `text` beside the state file and renames it into place. The
    // caller holds the change lock.
    void replace(const std::string& text);

    // The change lock of this object. One holder at a time across programs;
    // threads sharing this object must keep apart by other means.
    LockTry tryLockChange();
    void unlockChange();

    // The sequence lock, on a handle of its own: it is held until the
    // returned object goes. Null when another holder has it.
    std::shared_ptr<void> trySequenceLock();

    const std::string& statePath() const { return statePath_; }
    std::string lockPath() const { return statePath_ + ".lock"; }

private:
    struct Handles;
    std::string statePath_;
    std::unique_ptr<Handles> handles_;
};

// The state file used when none is named, in a folder of this user's: on
// POSIX systems under $XDG_RUNTIME_DIR, else under the temporary folder; on
// Windows under %LOCALAPPDATA%.
std::string default_viewer_state_path();

// Makes the default file's folder (and, on Windows, its parent), private to
// this user. A folder of that name that somebody else made is refused.
void make_private_viewer_folder(const std::string& folder);

// The folder part of a state file's path ("." for a bare name).
std::string viewer_folder_of(const std::string& statePath);

}  // namespace velmora::device
