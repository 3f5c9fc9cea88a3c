#include "device/simulated_viewer.h"

#include "device/backends.h"
#include "device/port_library.h"
#include "device/viewer_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::device {

namespace {

// The first line of every state file. A file that does not start with it is
// somebody else's, and is never written over.
constexpr const char* kMagicLine = "velmora-simulated-viewer 1";
constexpr std::size_t kMaxStateFileBytes = 4096;
// Times in the file are microseconds of the machine's monotonic clock: never
// negative, and far below the range where adding to them could overflow
// (2^62 us is some 146000 years).
constexpr std::int64_t kMaxTimeUs = std::int64_t{1} << 62;

// Whole decimal numbers separated by single spaces, each with its leading
// space: " 12 -3 4".
bool parse_numbers(std::string_view text, std::vector<std::int64_t>& values)
{
    while (!text.empty()) {
        if (text.front() != ' ')
            return false;
        text.remove_prefix(1);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data())
            return false;
        values.push_back(value);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return true;
}

// The drum as its file holds it.
struct StoredState : DrumModel {
    std::string serialise() const
    {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a long chain of string additions.
        std::string text = kMagicLine;
        const std::pair<const char*, std::int64_t> fields[] = {
            {"slides", slides}, {"angle_us", angleUs}, {"updated_us", updatedUs}, {"data", data}};
        for (const auto& [name, value] : fields) {
            text += '\n';
            text += name;
            text += ' ';
            text += std::to_string(value);
        }
        text += "\nheld_until_us";
        for (std::int64_t until : heldUntilUs) {
            text += ' ';
            text += std::to_string(until);
        }
        text += '\n';
        return text;
    }

    // Reads the text of a state file; throws with the reason when it holds no
    // viewer. (No string streams: the zero-position wait reads the file
    // thousands of times per turn of the drum.)
    static StoredState parse(std::string_view text, const std::string& path)
    {
        auto fail = [&](const std::string& why) {
            return std::runtime_error("the simulated viewer's file " + path + " " + why);
        };
        std::vector<std::string_view> lines;
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            lines.push_back(text.substr(0, end));
            text.remove_prefix(std::min(end + 1, text.size()));
        }
        if (lines.empty() || lines.front() != kMagicLine)
            throw fail("is not a simulated viewer's state file (its first line is not \"" +
                       std::string(kMagicLine) + "\"); remove it or choose another file");

        StoredState state;
        bool seen[5] = {};
        const char* keys[5] = {"slides", "angle_us", "updated_us", "data", "held_until_us"};
        for (std::size_t number = 1; number < lines.size(); ++number) {
            const std::string_view line = lines[number];
            if (line.empty())
                continue;
            std::vector<std::int64_t> values;
            const std::size_t space = std::min(line.find(' '), line.size());
            const std::string_view key = line.substr(0, space);
            int index = 0;
            while (index < 5 && key != keys[index])
                ++index;
            if (index == 5)
                throw fail("has an unknown line \"" + std::string(line) + "\"");
            if (!parse_numbers(line.substr(space), values))
                throw fail("has a bad line \"" + std::string(line) + "\"");
            bool ok = values.size() == (index == 4 ? std::size_t{DrumModel::kButtons} : std::size_t{1});
            if (ok) {
                const std::int64_t value = values.front();
                switch (index) {
                case 0:
                    ok = value >= 1 && value <= DrumModel::kMaxSlides;
                    state.slides = static_cast<int>(value);
                    break;
                case 1:
                    ok = value >= 0;
                    state.angleUs = value;
                    break;
                case 2:
                    ok = value >= 0 && value <= kMaxTimeUs;
                    state.updatedUs = value;
                    break;
                case 3:
                    ok = value >= 0 && value <= 255;
                    state.data = static_cast<std::uint8_t>(value);
                    break;
                case 4:
                    ok = std::all_of(values.begin(), values.end(),
                                     [](std::int64_t until) { return until >= 0 && until <= kMaxTimeUs; });
                    std::copy(values.begin(), values.end(), state.heldUntilUs);
                    break;
                }
            }
            if (!ok)
                throw fail("has a bad line \"" + std::string(line) + "\"");
            seen[index] = true;
        }
        for (int index = 0; index < 5; ++index)
            if (!seen[index])
                throw fail("lacks its \"" + std::string(keys[index]) + "\" line");
        if (state.angleUs >= state.slides * DrumModel::kStepUs)
            throw fail("has an angle_us beyond one turn of its drum");
        return state;
    }
};

// How often a wait for a lock looks again.
constexpr Micros kLockRetry{1000};

std::string seconds_text(Millis limit) { return std::to_string(limit.count() / 1000) + " s"; }

// Waits for a lock that `attempt` tries without blocking, at most
// kPortClaimLimit of the clock's time. False when the time ran out.
template <typename Attempt>
bool wait_for_lock(Clock& clock, const StopRequested& stop, bool& stopped, Attempt attempt)
{
    const Micros giveUpAt = clock.now() + kPortClaimLimit;
    stopped = false;
    for (;;) {
        if (attempt())
            return true;
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        if (clock.now() >= giveUpAt)
            return false;
        clock.sleep(kLockRetry);
    }
}

// Holds the change lock for one read-change-write.
class ChangeLock {
public:
    ChangeLock(ViewerFiles& files, Clock& clock) : files_(files)
    {
        bool stopped = false;
        if (!wait_for_lock(clock, {}, stopped, [&files] { return files.tryLockChange() == LockTry::taken; }))
            throw std::runtime_error("the simulated viewer's file " + files.statePath() +
                                     " has been locked by another program for " + seconds_text(kPortClaimLimit));
    }
    ~ChangeLock() { files_.unlockChange(); }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

private:
    ViewerFiles& files_;
};

}  // namespace

// Every write makes a whole new file and renames it into place, so a reader
// sees the old state or the new one, never a mixture, and a crash leaves
// one of them. Readers therefore need no lock; writers take the change lock,
// so that no change is lost. The mutex keeps apart threads that share one
// object (the change lock belongs to the open lock file, so it does not
// separate them).
struct SimulatedViewer::Impl {
    ViewerFiles files;
    Clock& clock;
    std::mutex mutex;

    Impl(std::string statePath, Clock& viewerClock) : files(std::move(statePath)), clock(viewerClock) {}

    const std::string& path() const { return files.statePath(); }

    // One access that changes the viewer: lock, read (a missing or empty file
    // is a fresh viewer), bring the physics up to `nowUs`, let `change` act,
    // write back, unlock.
    template <typename Change>
    auto change(std::int64_t nowUs, Change change)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        ChangeLock lock(files, clock);
        StoredState state = load(files.read(kMaxStateFileBytes).value_or(""), nowUs);
        auto result = change(state);
        const std::string text = state.serialise();
        files.replace(text);
        lastText = text;
        lastState = state;
        return result;
    }

    // One access that only looks. The drum's angle is a function of the
    // stored state and the clock, so nothing needs writing back.
    template <typename Look>
    auto look(std::int64_t nowUs, Look look)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        std::optional<std::string> text = files.read(kMaxStateFileBytes);
        if (!text)
            throw std::runtime_error("the simulated viewer's file " + path() + " is missing");
        return look(static_cast<const StoredState&>(load(std::move(*text), nowUs)));
    }

    // Holds the sequence lock until the returned hold goes.
    PortClaim claimSequence(Clock& waitClock, const StopRequested& stop)
    {
        PortClaim claim;
        try {
            if (wait_for_lock(waitClock, stop, claim.stopped, [&] { return (claim.hold = files.trySequenceLock()) != nullptr; }))
                return claim;
        } catch (const std::exception& error) {
            claim.problem = error.what();
        }
        claim.hold.reset();
        if (!claim.stopped && claim.problem.empty())
            claim.problem = "another program has held the simulated viewer " + path() + " for " +
                            seconds_text(kPortClaimLimit);
        return claim;
    }

private:
    StoredState load(std::string text, std::int64_t nowUs)
    {
        StoredState state;
        state.updatedUs = nowUs;
        if (!text.empty()) {
            // While the motor runs nobody writes, and the text repeats.
            if (text != lastText) {
                lastState = StoredState::parse(text, path());
                lastText = std::move(text);
            }
            state = lastState;
        }
        state.advanceTo(nowUs);
        return state;
    }

    std::string lastText;
    StoredState lastState;
};

SimulatedViewer::SimulatedViewer(std::string path, Clock& clock, Micros accessCost)
    : path_(std::move(path)), clock_(clock), accessCost_(accessCost), impl_(nullptr)
{
    if (path_.empty())
        path_ = defaultPath();
    if (path_ == defaultPath()) {
        // The default file's folder is ours to make; any other path must exist.
        make_private_viewer_folder(viewer_folder_of(path_));
    }
    std::unique_ptr<Impl> impl = std::make_unique<Impl>(path_, clock_);
    // Reading once now reports a file that holds no viewer at once, and
    // creates a missing one.
    impl->change(clock_.now().count(), [](StoredState&) { return 0; });
    impl_ = impl.release();
}

SimulatedViewer::~SimulatedViewer()
{
    delete impl_;
}

std::uint8_t SimulatedViewer::readStatus()
{
    clock_.sleep(accessCost_);
    const std::int64_t now = clock_.now().count();
    return impl_->look(now, [now](const StoredState& state) { return state.status(now); });
}

void SimulatedViewer::writeData(std::uint8_t value)
{
    clock_.sleep(accessCost_);
    impl_->change(clock_.now().count(), [value](StoredState& state) {
        state.data = value;
        return 0;
    });
}

void SimulatedViewer::reset(int slides, int slide)
{
    const std::int64_t now = clock_.now().count();
    const DrumModel fresh = DrumModel::standingAt(slides, slide, now);
    impl_->change(now, [&](StoredState& state) {
        static_cast<DrumModel&>(state) = fresh;
        return 0;
    });
}

ViewerState SimulatedViewer::state()
{
    const std::int64_t now = clock_.now().count();
    return impl_->look(now, [now](const StoredState& stored) { return stored.view(now); });
}

void SimulatedViewer::press(HandButton button, int ms)
{
    const std::int64_t now = clock_.now().count();
    impl_->change(now, [&](StoredState& state) {
        state.press(button, ms, now);
        return 0;
    });
}

PortClaim SimulatedViewer::claimSequence(Clock& clock, const StopRequested& stop)
{
    return impl_->claimSequence(clock, stop);
}

std::string SimulatedViewer::defaultPath() { return default_viewer_state_path(); }

PortLibrary bind_simulated_viewer(const std::string& path, Clock& clock)
{
    PortLibrary port;
    std::shared_ptr<SimulatedViewer> viewer;
    try {
        viewer = std::make_shared<SimulatedViewer>(path, clock);
    } catch (const std::exception& error) {
        port.problem = std::string("no simulated viewer: ") + error.what();
        return port;
    }

    // A state file that breaks while in use (removed folder, garbage written
    // into it) behaves like a viewer that was unplugged: reads fail, writes
    // go nowhere. The entries must not throw into the show; a failed write
    // is said once here, a failed read by the sequence that made it.
    auto complainOnce = [reported = std::make_shared<bool>(false)](const std::exception& error) {
        if (!*reported)
            std::fprintf(stderr, "port: %s\n", error.what());
        *reported = true;
    };

    port.loaded = true;
    port.backEnd = viewer;
    // Only the status register is there to read; any other address reads as
    // an unconnected bus, all ones. A read that fails is a port fault, which
    // the sequences report; it never reads as the viewer's answer.
    port.readChecked = [viewer](std::uint16_t address) -> RegisterRead {
        if (address != kDataRegister + 1)
            return {0xFF, {}};
        try {
            return {viewer->readStatus(), {}};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    };
    port.readPort = [read = port.readChecked](std::uint16_t address) -> std::uint16_t {
        return read(address).value.value_or(0);
    };
    // Only the data register reaches the viewer; other addresses are ignored.
    port.writePort = [viewer, complainOnce](std::uint16_t address, std::uint16_t value) {
        if (address != kDataRegister)
            return;
        try {
            viewer->writeData(static_cast<std::uint8_t>(value & 0xFF));
        } catch (const std::exception& error) {
            complainOnce(error);
        }
    };
    port.claim = [weak = std::weak_ptr<SimulatedViewer>(viewer)](Clock& waitClock, const StopRequested& stop) {
        const std::shared_ptr<SimulatedViewer> held = weak.lock();
        if (!held)
            return PortClaim{{}, "the simulated viewer is closed", false};
        return held->claimSequence(waitClock, stop);
    };
    return port;
}

}  // namespace velmora::device
