#include "device/simulated_viewer.h"

#include "device/backends.h"
#include "device/port_library.h"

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

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::device {

namespace {

// The first line of every state file. A file that does not start with it is
// somebody else's, and is never written over.
constexpr const char* kMagicLine = "velmora-simulated-viewer 1";
constexpr std::size_t kMaxStateFileBytes = 4096;

std::string system_error(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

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
                    state.updatedUs = value;
                    break;
                case 3:
                    ok = value >= 0 && value <= 255;
                    state.data = static_cast<std::uint8_t>(value);
                    break;
                case 4:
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

// Holds a lock on the state file for one access.
class FileLock {
public:
    FileLock(int fd, int mode) : fd_(fd)
    {
        while (::flock(fd_, mode) != 0) {
            if (errno != EINTR)
                throw std::runtime_error(std::string("cannot lock the simulated viewer's file: ") +
                                         std::strerror(errno));
        }
    }
    ~FileLock() { ::flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Makes the default file's folder, private to this user. A folder of that
// name that somebody else made (the temporary folder is shared) is refused.
void make_private_folder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(system_error("cannot make the folder", folder));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        throw std::runtime_error(system_error("cannot use the folder", folder));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw std::runtime_error("the folder " + folder + " is not a folder of this user's");
}

}  // namespace

// The open state file. It stays open between accesses (the zero-position
// wait reads thousands of times a second); when the file at the path has been
// replaced or removed meanwhile, the next access opens the path again.
//
// The file lock keeps processes apart; the mutex keeps apart threads that
// share one object (a lock taken with flock() belongs to the open file, so it
// does not separate them).
struct SimulatedViewer::Impl {
    std::string path;
    int fd = -1;
    std::mutex mutex;

    explicit Impl(std::string statePath) : path(std::move(statePath)) { open(); }
    ~Impl() { close(); }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void open()
    {
        close();
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error(system_error("cannot open the simulated viewer's file", path));
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close();
            throw std::runtime_error("the simulated viewer's file " + path + " is not a regular file");
        }
    }

    bool stillAtPath() const
    {
        struct stat atPath {};
        struct stat opened {};
        return ::stat(path.c_str(), &atPath) == 0 && ::fstat(fd, &opened) == 0 &&
               atPath.st_ino == opened.st_ino && atPath.st_dev == opened.st_dev;
    }

    std::string readAll() const
    {
        std::string text;
        char buffer[1024];
        off_t offset = 0;
        for (;;) {
            const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error(system_error("cannot read the simulated viewer's file", path));
            }
            if (got == 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(got));
            offset += got;
            if (text.size() > kMaxStateFileBytes)
                throw std::runtime_error("the simulated viewer's file " + path +
                                         " is too large to be a simulated viewer's state file");
        }
    }

    void writeAll(const std::string& text) const
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t put = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error(system_error("cannot write the simulated viewer's file", path));
            }
            done += static_cast<std::size_t>(put);
        }
        if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0)
            throw std::runtime_error(system_error("cannot write the simulated viewer's file", path));
    }

    // One access that changes the viewer: lock, read (an empty file is a
    // fresh viewer), bring the physics up to `nowUs`, let `change` act, write
    // back, unlock.
    template <typename Change>
    auto change(std::int64_t nowUs, Change change)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (!stillAtPath())
            open();
        FileLock lock(fd, LOCK_EX);
        StoredState state = load(nowUs);
        auto result = change(state);
        writeAll(state.serialise());
        return result;
    }

    // One access that only looks. The drum's angle is a function of the
    // stored state and the clock, so nothing needs writing back; readers
    // share the lock.
    template <typename Look>
    auto look(std::int64_t nowUs, Look look)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (!stillAtPath())
            open();
        FileLock lock(fd, LOCK_SH);
        return look(static_cast<const StoredState&>(load(nowUs)));
    }

private:
    StoredState load(std::int64_t nowUs)
    {
        std::string text = readAll();
        StoredState state;
        state.updatedUs = nowUs;
        if (!text.empty()) {
            // While the motor runs nobody writes, and the text repeats.
            if (text != lastText) {
                lastState = StoredState::parse(text, path);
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
        make_private_folder(path_.substr(0, path_.rfind('/')));
    }
    std::unique_ptr<Impl> impl = std::make_unique<Impl>(path_);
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

std::string SimulatedViewer::defaultPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/velmora/simulated-viewer";
    return "/tmp/velmora-" + std::to_string(::getuid()) + "/simulated-viewer";
}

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
    // into it) behaves like a viewer that was unplugged: reads give 0, writes
    // go nowhere. The entries must not throw into the show; say it once.
    auto complainOnce = [reported = std::make_shared<bool>(false)](const std::exception& error) {
        if (!*reported)
            std::fprintf(stderr, "port: %s\n", error.what());
        *reported = true;
    };

    port.loaded = true;
    port.backEnd = viewer;
    // Only the status register is there to read; any other address reads as
    // an unconnected bus, all ones.
    port.readPort = [viewer, complainOnce](std::uint16_t address) -> std::uint16_t {
        if (address != kDataRegister + 1)
            return 0xFF;
        try {
            return viewer->readStatus();
        } catch (const std::exception& error) {
            complainOnce(error);
            return 0;
        }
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
    return port;
}

}  // namespace velmora::device
