#pragma once
// What the player needs of an audio library: one output, streams opened from
// files with their exact length known at once, play, stop, release, and the
// play position. Every failing call leaves a numeric code for errorCode().
//
// Error codes (shown to the operator as "(Error code: N)"):
//   0  no error
//   1  the output is not open (init failed or was never called)
//   2  the output device cannot be opened
//   3  the file cannot be opened (missing, unreadable, a folder, empty name)
//   4  the file's format is not recognised, the file is corrupt, or it has
//      more channels or another sample rate than the output can take
//   5  the file holds no audio (empty or zero-length)
//   6  not a stream handle (never made, or already released)
//   7  decoding failed while opening, or the track cannot go back to its start
//   8  out of memory or another resource
//   9  the output was already open

#include <cstdint>
#include <string>

namespace velmora::audio {

enum AudioError : int {
    kOk = 0,
    kNoOutput = 1,
    kDeviceUnavailable = 2,
    kFileOpen = 3,
    kFileFormat = 4,
    kNoAudio = 5,
    kBadHandle = 6,
    kDecode = 7,
    kResources = 8,
    kAlreadyOpen = 9,
};

class AudioLibrary {
public:
    using Stream = std::uint32_t;  // 0 is no stream

    virtual ~AudioLibrary() = default;

    // Opens the default output at `frequency` Hz. False on failure.
    virtual bool init(int frequency) = 0;
    // Opens `path` (UTF-8) synchronously; 0 on failure. Nothing plays yet.
    virtual Stream createStream(const std::string& path) = 0;
    // Starts playback; with `restart` from the beginning.
    virtual bool play(Stream stream, bool restart) = 0;
    // Stops playback and holds the position.
    virtual bool stop(Stream stream) = 0;
    // Releases the stream; its handle is invalid afterwards.
    virtual bool release(Stream stream) = 0;
    // Exact length in seconds; negative when unknown or no stream.
    virtual double lengthSeconds(Stream stream) = 0;
    // Play position in seconds: grows while playing, equals lengthSeconds()
    // exactly once the end has been played, negative without a stream.
    virtual double positionSeconds(Stream stream) = 0;
    // The code of the last failed call (0 when the last call succeeded).
    virtual int errorCode() = 0;
};

}  // namespace velmora::audio
