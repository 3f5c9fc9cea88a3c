#pragma once
// One track on its way to the output: decoded and converted to the output's
// rate and channel count a bounded piece at a time, so that no rate makes a
// single step long or large. Not thread-safe: one thread works it at a time.

#include "audio/backend/track_decoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _SDL_AudioStream;

namespace velmora::audio::backend {

// Each piece holds about this fraction of a second of the track.
inline constexpr int kPiecesPerSecond = 50;

class TrackConversion {
public:
    // Null, with `reason` set, when SDL cannot convert the decoder's format.
    static std::unique_ptr<TrackConversion> create(std::unique_ptr<TrackDecoder> decoder, int outputRate,
                                                   int outputChannels, std::string& reason);
    ~TrackConversion();
    TrackConversion(const TrackConversion&) = delete;
    TrackConversion& operator=(const TrackConversion&) = delete;

    const TrackDecoder& decoder() const { return *decoder_; }
    // What the whole track becomes at the output's rate, in frames.
    std::int64_t outputFramesTotal() const { return outputFramesTotal_; }
    // The most output frames one piece can hold.
    std::int64_t maxPieceFrames() const;

    // Appends the next piece of output (interleaved floats, at most
    // maxPieceFrames() frames, possibly none) to `out`; it decodes at most
    // a fiftieth of a second of the source for it. False once nothing
    // more follows: the track's end, or data that cannot be decoded any
    // further, which ends the track where it is.
    bool nextPiece(std::vector<float>& out);

    // Back to the first frame, with a fresh converter. False, with
    // `reason`, when the file cannot go back.
    bool rewind(std::string& reason);

private:
    TrackConversion(std::unique_ptr<TrackDecoder> decoder, _SDL_AudioStream* converter, int outputRate,
                    int outputChannels);
    void feedSource();
    void feedTailPadding();
    void takeConverted(std::vector<float>& out);
    // The output frames the track yields: all of them, or fewer once the
    // source has ended early.
    std::int64_t outputFramesDue() const;
    // Output frames the converter holds ready.
    std::int64_t convertedFrames() const;

    std::unique_ptr<TrackDecoder> decoder_;
    _SDL_AudioStream* converter_;
    int outputRate_;
    int outputChannels_;
    std::int64_t outputFramesTotal_;
    std::int64_t sourcePieceFrames_;
    std::vector<float> sourceBuffer_;
    std::int64_t sourceFramesRead_ = 0;
    std::int64_t paddingFed_ = 0;         // silent source frames fed behind the end
    std::int64_t outputFramesTaken_ = 0;  // handed out since the start
    bool sourceEnded_ = false;
    bool flushed_ = false;
};

}  // namespace velmora::audio::backend
