#pragma once
// A sound track's waveform as the change-moment editor draws it: the lowest
// and highest sample of every column of frames, at a few widths of column,
// so that a whole hour and a few seconds both draw from a level near one
// column a pixel. Computed with the audio back-end's own decoders.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::waveform {

// The lowest and highest sample of a column, all channels together, in
// 127ths of full scale.
struct PeakColumn {
    std::int8_t low = 0;
    std::int8_t high = 0;
    bool operator==(const PeakColumn&) const = default;
};

struct PeakLevel {
    std::int64_t framesPerColumn = 0;
    std::vector<PeakColumn> columns;
    bool operator==(const PeakLevel&) const = default;
};

// The widths of column, finest first.
inline constexpr std::int64_t kLevelFrames[] = {256, 1024, 4096, 16384};

struct Peaks {
    int sampleRate = 0;
    std::int64_t frames = 0;
    std::vector<PeakLevel> levels;  // one per kLevelFrames, finest first

    double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
    // What the columns take in memory.
    std::size_t bytes() const;
    // The lowest and highest sample of frames [from, to), from the coarsest
    // level whose columns are no wider than the span.
    PeakColumn span(std::int64_t from, std::int64_t to) const;
    bool operator==(const Peaks&) const = default;
};

// Turns decoded samples into peaks, a block at a time.
class PeakBuilder {
public:
    PeakBuilder(int sampleRate, int channels);
    // `frames` interleaved frames of the builder's channel count.
    void add(const float* samples, std::int64_t frames);
    Peaks finish();

private:
    void closeColumn(std::size_t level);

    int channels_;
    Peaks peaks_;
    float openLow_ = 1.0f;  // the finest column so far, before quantising
    float openHigh_ = -1.0f;
    std::vector<PeakColumn> open_;          // the column each level is filling
    std::vector<std::int64_t> openFrames_;  // frames in it so far
};

struct PeakComputation {
    std::optional<Peaks> peaks;  // nothing on failure or when cancelled
    bool cancelled = false;
    std::string message;  // why the file gave no peaks
};

// Decodes `path` (UTF-8) once. `progress` hears the fraction done now and
// then (from the calling thread); when it answers false, the computation
// stops as cancelled.
PeakComputation compute_peaks(const std::string& path, const std::function<bool(double)>& progress = {});

}  // namespace velmora::waveform
