#include "waveform/peak_cache.h"

#include "core/file_store.h"
#include "core/utf8_names.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>

namespace velmora::waveform {

namespace {

// "VMPEAKS" and the format's version.
constexpr char kMagic[8] = {'V', 'M', 'P', 'E', 'A', 'K', 'S', '1'};

std::uint64_t fnv1a(const char* data, std::size_t size)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= std::uint8_t(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Little-endian integers, whatever the machine.
void put(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}

    bool take(std::uint64_t& value)
    {
        if (bytes_.size() - at_ < 8)
            return false;
        value = 0;
        for (int i = 0; i < 8; ++i)
            value |= std::uint64_t(std::uint8_t(bytes_[at_ + std::size_t(i)])) << (8 * i);
        at_ += 8;
        return true;
    }
    bool take(std::string& text, std::uint64_t size)
    {
        if (bytes_.size() - at_ < size)
            return false;
        text = bytes_.substr(at_, std::size_t(size));
        at_ += std::size_t(size);
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }
    const char* here() const { return bytes_.data() + at_; }
    void skip(std::size_t count) { at_ += count; }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<TrackKey> track_key(const std::string& path)
{
    const std::filesystem::path file = path_from_utf8(path);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return TrackKey{path, size, std::int64_t(modified.time_since_epoch().count())};
}

std::string peak_file_bytes(const TrackKey& key, const Peaks& peaks)
{
    std::string out(kMagic, sizeof kMagic);
    put(out, key.path.size());
    out += key.path;
    put(out, key.size);
    put(out, std::uint64_t(key.modified));
    put(out, std::uint64_t(peaks.sampleRate));
    put(out, std::uint64_t(peaks.frames));
    put(out, peaks.levels.size());
    for (const PeakLevel& level : peaks.levels) {
        put(out, std::uint64_t(level.framesPerColumn));
        put(out, level.columns.size());
        for (const PeakColumn& column : level.columns) {
            out.push_back(char(column.low));
            out.push_back(char(column.high));
        }
    }
    put(out, fnv1a(out.data(), out.size()));
    return out;
}

std::optional<Peaks> peaks_from_file_bytes(const std::string& bytes, const TrackKey& key)
{
    if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const std::size_t body = bytes.size() - 8;
    std::uint64_t stored = 0;
    Reader checksum(bytes);
    checksum.skip(body);
    if (!checksum.take(stored) || stored != fnv1a(bytes.data(), body))
        return std::nullopt;

    Reader in(bytes);
    in.skip(sizeof kMagic);
    std::uint64_t pathSize = 0, size = 0, modified = 0, rate = 0, frames = 0, levels = 0;
    std::string path;
    if (!in.take(pathSize) || !in.take(path, pathSize) || !in.take(size) || !in.take(modified) || !in.take(rate) ||
        !in.take(frames) || !in.take(levels))
        return std::nullopt;
    if (!(TrackKey{path, size, std::int64_t(modified)} == key) || levels != std::size(kLevelFrames) ||
        frames > (std::uint64_t(1) << 62))
        return std::nullopt;
    Peaks peaks;
    peaks.sampleRate = int(rate);
    peaks.frames = std::int64_t(frames);
    for (std::int64_t framesPerColumn : kLevelFrames) {
        std::uint64_t width = 0, count = 0;
        if (!in.take(width) || !in.take(count) || std::int64_t(width) != framesPerColumn)
            return std::nullopt;
        // Exactly the columns the frames fill: a damaged count reads no further.
        if (count != (frames + width - 1) / width || in.left() < 8 || count > (in.left() - 8) / 2)
            return std::nullopt;
        PeakLevel level{framesPerColumn, std::vector<PeakColumn>(std::size_t(count))};
        for (PeakColumn& column : level.columns) {
            column.low = std::int8_t(in.here()[0]);
            column.high = std::int8_t(in.here()[1]);
            in.skip(2);
        }
        peaks.levels.push_back(std::move(level));
    }
    if (in.left() != 8)
        return std::nullopt;
    return peaks;
}

std::filesystem::path PeakCache::fileFor(const std::string& trackPath) const
{
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.peaks",
                  static_cast<unsigned long long>(fnv1a(trackPath.data(), trackPath.size())));
    return folder_ / name;
}

std::optional<Peaks> PeakCache::load(const TrackKey& key) const
{
    const std::optional<std::string> bytes = files::read_file_exclusively(fileFor(key.path));
    if (!bytes)
        return std::nullopt;
    return peaks_from_file_bytes(*bytes, key);
}

bool PeakCache::store(const TrackKey& key, const Peaks& peaks) const
{
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    return files::replace_file(fileFor(key.path), peak_file_bytes(key, peaks), files::Durability::Lazy);
}

}  // namespace velmora::waveform
