#pragma once
// The peaks of every track the editor opened, kept in files of the user's
// cache folder: opening the same track again reads them instead of decoding
// it. A file is keyed by the track's path, size and modification time, so a
// track changed since is decoded anew; a cache file that is damaged, cut
// short or of another program is ignored (and replaced by the next store).

#include "waveform/peaks.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::waveform {

// What tells one version of a track from another.
struct TrackKey {
    std::string path;  // UTF-8
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // the file system's own ticks
    bool operator==(const TrackKey&) const = default;
};

// The key of the file at `path` (UTF-8) as it is now; nothing when it
// cannot be read.
std::optional<TrackKey> track_key(const std::string& path);

// The peaks with their key as bytes, and back: nothing for bytes that are
// not a whole, intact cache file.
std::string peak_file_bytes(const TrackKey& key, const Peaks& peaks);
std::optional<Peaks> peaks_from_file_bytes(const std::string& bytes, const TrackKey& key);

class PeakCache {
public:
    explicit PeakCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The peaks stored for the track as it is now.
    std::optional<Peaks> load(const TrackKey& key) const;
    // Stores them in one step (the folder made when missing); false when it
    // cannot be written, which costs only the next decoding.
    bool store(const TrackKey& key, const Peaks& peaks) const;
    // The cache file of a track's path.
    std::filesystem::path fileFor(const std::string& trackPath) const;

private:
    std::filesystem::path folder_;
};

}  // namespace velmora::waveform
