// The simulated viewer's drum in its state file: the locking and the
// replacing around each access. The text itself is viewer_state_file.cpp's,
// the file system's side viewer_files_*.cpp's.

#include "device/simulated_viewer.h"

#include "device/backends.h"
#include "device/drum_store.h"
#include "device/viewer_files.h"
#include "device/viewer_state_file.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::device {

namespace {

std::string seconds_text(Millis limit)
{
    return std::to_string(limit.count() / 1000) + " s";
}

// Holds the change lock for one read-change-write.
class ChangeLock {
public:
    ChangeLock(ViewerFiles& files, Clock& clock) : files_(files)
    {
        bool stopped = false;
        if (!wait_for_hold(clock, {}, stopped, [&files] { return files.tryLockChange() == LockTry::taken; }))
            throw std::runtime_error("the simulated viewer's file " + files.statePath() +
                                     " has been locked by another program for " + seconds_text(kPortClaimLimit));
    }
    ~ChangeLock() { files_.unlockChange(); }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

private:
    ViewerFiles& files_;
};

// Every write makes a whole new file and renames it into place, so a reader
// sees the old state or the new one, never a mixture, and a crash leaves
// one of them. Readers therefore need no lock; writers take the change lock,
// so that no change is lost. (The change lock belongs to the open lock file,
// so it does not keep apart threads that share one store: the driver does.)
class FileDrumStore final : public DrumStore {
public:
    // Reading once at the start reports a file that holds no viewer at once,
    // and creates a missing one.
    FileDrumStore(std::string statePath, Clock& clock) : files_(std::move(statePath)), clock_(clock)
    {
        change(clock_.now().count(), [](DrumModel&) {});
    }

    DrumModel look(std::int64_t nowUs) override
    {
        std::optional<std::string> text = files_.read(kMaxViewerStateBytes);
        if (!text)
            throw std::runtime_error("the simulated viewer's file " + path() + " is missing");
        return load(std::move(*text), nowUs);
    }

    // A missing or empty file is a fresh viewer.
    void change(std::int64_t nowUs, const std::function<void(DrumModel&)>& change) override
    {
        ChangeLock lock(files_, clock_);
        DrumModel drum = load(files_.read(kMaxViewerStateBytes).value_or(""), nowUs);
        change(drum);
        std::string text = viewer_state_text(drum);
        files_.replace(text);
        lastText_ = std::move(text);
        lastDrum_ = drum;
    }

    std::shared_ptr<void> tryHoldForSequence() override { return files_.trySequenceLock(); }

    std::string name() const override { return path(); }

private:
    const std::string& path() const { return files_.statePath(); }

    DrumModel load(std::string text, std::int64_t nowUs)
    {
        DrumModel drum;
        drum.updatedUs = nowUs;
        if (!text.empty()) {
            // While the motor runs nobody writes, and the text repeats.
            if (text != lastText_) {
                try {
                    lastDrum_ = read_viewer_state(text);
                } catch (const ViewerStateError& error) {
                    throw std::runtime_error("the simulated viewer's file " + path() + " " + error.what());
                }
                lastText_ = std::move(text);
            }
            drum = lastDrum_;
        }
        drum.advanceTo(nowUs);
        return drum;
    }

    ViewerFiles files_;
    Clock& clock_;
    std::string lastText_;
    DrumModel lastDrum_;
};

}  // namespace

struct SimulatedViewer::OpenedFile {
    std::string path;
    std::unique_ptr<DrumStore> store;
};

SimulatedViewer::OpenedFile SimulatedViewer::openStateFile(std::string path, Clock& clock)
{
    if (path.empty())
        path = defaultPath();
    if (path == defaultPath()) {
        // The default file's folder is ours to make; any other path must exist.
        make_private_viewer_folder(viewer_folder_of(path));
    }
    std::unique_ptr<DrumStore> store = std::make_unique<FileDrumStore>(path, clock);
    return {std::move(path), std::move(store)};
}

SimulatedViewer::SimulatedViewer(std::string path, Clock& clock, Micros accessCost)
    : SimulatedViewer(openStateFile(std::move(path), clock), clock, accessCost)
{
}

SimulatedViewer::SimulatedViewer(OpenedFile opened, Clock& clock, Micros accessCost)
    : ViewerDriver(std::move(opened.store), clock, accessCost),
      path_(std::move(opened.path))
{
}

std::string SimulatedViewer::defaultPath()
{
    return default_viewer_state_path();
}

PortLibrary bind_simulated_viewer(const std::string& path, Clock& clock)
{
    std::shared_ptr<SimulatedViewer> viewer;
    try {
        viewer = std::make_shared<SimulatedViewer>(path, clock);
    } catch (const std::exception& error) {
        PortLibrary port;
        port.problem = std::string("no simulated viewer: ") + error.what();
        return port;
    }
    return bind_viewer(std::move(viewer));
}

}  // namespace velmora::device
