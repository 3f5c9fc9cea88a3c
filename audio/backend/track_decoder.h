#pragma once
// A decoder for one audio file: its format, its exact length in frames, and
// sequential reads of interleaved 32-bit float samples. Opening reads only
// what is needed to know the length; the samples are decoded as they are
// read, so a file is never held in memory as a whole.

#include <cstdint>
#include <cstdio>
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

    // Reads up to `count` frames into `out` (count * channels() floats),
    // never past frames(): a decoder that would yield more (a stream whose
    // stated length was not to be trusted) stops there. Returns the frames
    // read, 0 at the end, or a negative value when the data cannot be
    // decoded any further.
    std::int64_t read(float* out, std::int64_t count);
    // Goes back to the first frame. False when the file cannot seek.
    bool rewind();

protected:
    TrackDecoder(int channels, int sampleRate, std::int64_t frames)
        : channels_(channels),
          sampleRate_(sampleRate),
          frames_(frames)
    {
    }

    // What read() and rewind() do, without the limit.
    virtual std::int64_t readFrames(float* out, std::int64_t count) = 0;
    virtual bool seekToStart() = 0;

private:
    int channels_;
    int sampleRate_;
    std::int64_t frames_;
    std::int64_t delivered_ = 0;
};

// What the output's converter can take: it mixes up to 8 channels down to
// the output's, and rates outside this range are no music but a broken or
// hostile header (one sample a second would become 44100 output frames each).
inline constexpr int kMaxChannels = 8;
inline constexpr long kMinSampleRate = 1000;
inline constexpr long kMaxSampleRate = 768000;

struct DecoderOpening {
    std::unique_ptr<TrackDecoder> decoder;  // null on failure
    int error = 0;                          // an AudioError code on failure
    std::string message;                    // what went wrong, for people
};

// Opens `path` (UTF-8), choosing the decoder by the file's content, not by
// its name: MPEG audio (layers I to III) with libmpg123, everything else
// with libsndfile. Files with more than kMaxChannels channels or a rate
// outside kMinSampleRate..kMaxSampleRate are refused with kFileFormat.
DecoderOpening openTrackDecoder(const std::string& path);

// The two decoders, for openTrackDecoder. `hasLengthTag` tells the MPEG
// decoder that the first frame carries a Xing/Info frame count, so the
// length is known without scanning the whole file. `fileBytes` is the
// file's size: a stated length that so many bytes cannot hold is not
// believed, and the frames are counted instead.
DecoderOpening openSndfileDecoder(const std::string& path, std::int64_t fileBytes);
DecoderOpening openMpegDecoder(const std::string& path, bool hasLengthTag, std::int64_t fileBytes);

// For the decoders: an open file of the C library's, closed with its owner.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// For the decoders: a failed opening with `code` and `message`.
DecoderOpening openingFailure(int code, const std::string& message);
// Why a stream of `channels` channels at `rate` Hz cannot be played; empty
// when it can.
std::string unplayableFormat(long channels, long rate);

}  // namespace velmora::audio::backend
