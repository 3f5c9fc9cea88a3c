#pragma once
// A decoder for one audio file: its format, its exact length in frames, and
// sequential reads of interleaved 32-bit float samples. Opening reads only
// what is needed to know the length; the samples are decoded as they are
// read, so a file is never held in memory as a whole.

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::audio::backend {

class TrackDecoder {
public:
    virtual ~TrackDecoder() = default;

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The exact number of frames that read() delivers from the start.
    std::int64_t frames() const { return frames_; }

    // Reads up to `count` frames into `out` (count * channels() floats).
    // Returns the frames read, 0 at the end, or a negative value when the
    // data cannot be decoded any further.
    virtual std::int64_t read(float* out, std::int64_t count) = 0;
    // Goes back to the first frame. False when the file cannot seek.
    virtual bool rewind() = 0;

protected:
    TrackDecoder(int channels, int sampleRate, std::int64_t frames)
        : channels_(channels), sampleRate_(sampleRate), frames_(frames) {}

private:
    int channels_;
    int sampleRate_;
    std::int64_t frames_;
};

struct DecoderOpening {
    std::unique_ptr<TrackDecoder> decoder;  // null on failure
    int error = 0;                          // an AudioError code on failure
    std::string message;                    // what went wrong, for people
};

// Opens `path` (UTF-8), choosing the decoder by the file's content, not by
// its name: MPEG audio (layers I to III) with libmpg123, everything else
// with libsndfile.
DecoderOpening openTrackDecoder(const std::string& path);

// The two decoders, for openTrackDecoder. `hasLengthTag` tells the MPEG
// decoder that the first frame carries a Xing/Info frame count, so the
// length is known without scanning the whole file.
DecoderOpening openSndfileDecoder(const std::string& path);
DecoderOpening openMpegDecoder(const std::string& path, bool hasLengthTag);

}  // namespace velmora::audio::backend
