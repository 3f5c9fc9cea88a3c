#include "waveform/peaks.h"

#include "audio/backend/track_decoder.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmora::waveform {

namespace {

constexpr std::size_t kLevels = std::size(kLevelFrames);
constexpr std::int64_t kDecodeBlockFrames = 8192;

std::int8_t quantised(float sample)
{
    return std::int8_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 127.0f));
}

// A column that takes nothing yet: any sample widens it.
constexpr PeakColumn kEmptyColumn{127, -127};

void widen(PeakColumn& column, const PeakColumn& by)
{
    column.low = std::min(column.low, by.low);
    column.high = std::max(column.high, by.high);
}

}  // namespace

std::size_t Peaks::bytes() const
{
    std::size_t total = 0;
    for (const PeakLevel& level : levels)
        total += level.columns.size() * sizeof(PeakColumn);
    return total;
}

PeakColumn Peaks::span(std::int64_t from, std::int64_t to) const
{
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, frames);
    if (levels.empty() || to <= from)
        return {};
    const PeakLevel* level = &levels.front();
    for (const PeakLevel& coarser : levels)
        if (coarser.framesPerColumn <= to - from)
            level = &coarser;
    const std::int64_t first = from / level->framesPerColumn;
    const std::int64_t last =
        std::min<std::int64_t>((to - 1) / level->framesPerColumn, std::int64_t(level->columns.size()) - 1);
    PeakColumn result = kEmptyColumn;
    for (std::int64_t i = first; i <= last; ++i)
        widen(result, level->columns[std::size_t(i)]);
    return first <= last ? result : PeakColumn{};
}

PeakBuilder::PeakBuilder(int sampleRate, int channels)
    : channels_(std::max(channels, 1)),
      open_(kLevels, kEmptyColumn),
      openFrames_(kLevels, 0)
{
    peaks_.sampleRate = sampleRate;
    for (std::int64_t framesPerColumn : kLevelFrames)
        peaks_.levels.push_back({framesPerColumn, {}});
}

void PeakBuilder::add(const float* samples, std::int64_t frames)
{
    // Only the finest level reads samples, in float, quantised once per
    // column; each coarser level is made of whole columns of the one below.
    const std::int64_t finest = kLevelFrames[0];
    std::int64_t frame = 0;
    while (frame < frames) {
        const std::int64_t count = std::min(frames - frame, finest - openFrames_[0]);
        const float* first = samples + frame * channels_;
        // A plain loop of min and max, which the compiler vectorises.
        float low = openLow_, high = openHigh_;
        for (std::int64_t i = 0; i < count * channels_; ++i) {
            low = first[i] < low ? first[i] : low;
            high = first[i] > high ? first[i] : high;
        }
        openLow_ = low;
        openHigh_ = high;
        openFrames_[0] += count;
        frame += count;
        if (openFrames_[0] == finest)
            closeColumn(0);
    }
    peaks_.frames += frames;
}

void PeakBuilder::closeColumn(std::size_t level)
{
    if (level == 0) {
        open_[0] = PeakColumn{quantised(openLow_), quantised(openHigh_)};
        openLow_ = 1.0f;
        openHigh_ = -1.0f;
    }
    const PeakColumn closed = open_[level];
    const std::int64_t frames = openFrames_[level];
    peaks_.levels[level].columns.push_back(closed);
    open_[level] = kEmptyColumn;
    openFrames_[level] = 0;
    if (level + 1 == kLevels)
        return;
    widen(open_[level + 1], closed);
    openFrames_[level + 1] += frames;
    if (openFrames_[level + 1] == kLevelFrames[level + 1])
        closeColumn(level + 1);
}

Peaks PeakBuilder::finish()
{
    // The last, shorter columns: finest first, so that each passes its part on.
    for (std::size_t level = 0; level < kLevels; ++level)
        if (openFrames_[level] > 0)
            closeColumn(level);
    Peaks done = std::move(peaks_);
    peaks_ = Peaks{};
    return done;
}

PeakComputation compute_peaks(const std::string& path, const std::function<bool(double)>& progress)
{
    PeakComputation result;
    audio::backend::DecoderOpening opening = audio::backend::openTrackDecoder(path);
    if (!opening.decoder) {
        result.message = opening.message;
        return result;
    }
    audio::backend::TrackDecoder& decoder = *opening.decoder;
    PeakBuilder builder(decoder.sampleRate(), decoder.channels());
    std::vector<float> block(std::size_t(kDecodeBlockFrames * decoder.channels()));
    std::int64_t done = 0;
    for (;;) {
        const std::int64_t got = decoder.read(block.data(), kDecodeBlockFrames);
        if (got < 0) {
            result.message = "the file cannot be decoded beyond " + std::to_string(done) + " frames";
            return result;
        }
        if (got == 0)
            break;
        builder.add(block.data(), got);
        done += got;
        if (progress && !progress(decoder.frames() > 0 ? double(done) / double(decoder.frames()) : 1.0)) {
            result.cancelled = true;
            return result;
        }
    }
    result.peaks = builder.finish();
    return result;
}

}  // namespace velmora::waveform
