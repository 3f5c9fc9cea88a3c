#pragma once
// Plays a TrackMixer the way SDL's audio thread and the decoding thread
// do, but on the test's thread and one buffer at a time: no device, no
// real time.

#include "audio/backend/track_mixer.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace velmora::audio::testing {

// SDL's buffer in the real output.
inline constexpr std::int64_t kBufferFrames = 1024;

class OutputDriver {
public:
    explicit OutputDriver(backend::TrackMixer& mixer) : mixer_(mixer) {}

    // What the decoding thread does between two buffers when it keeps up:
    // every track half a second ahead.
    void decodeAhead()
    {
        while (mixer_.decodeNextPiece()) {
        }
    }

    // One output buffer of `frames` frames, as SDL's callback asks for it;
    // with `decodeFirst`, the decoding thread has kept up.
    std::vector<float> buffer(std::int64_t frames = kBufferFrames, bool decodeFirst = true)
    {
        if (decodeFirst) {
            decodeAhead();
        }
        // Anything fill() leaves untouched would show as NaN.
        std::vector<float> out(static_cast<std::size_t>(frames * mixer_.outputChannels()), kUntouched);
        mixer_.fill(out.data(), frames);
        return out;
    }

    // Buffers until the track's position equals its length, all the output
    // appended to `heard`; false when that takes more than `maxBuffers`.
    bool playToTheEnd(backend::TrackMixer::Stream stream, std::vector<float>& heard, int maxBuffers)
    {
        for (int played = 0; played < maxBuffers; ++played) {
            if (mixer_.positionSeconds(stream) == mixer_.lengthSeconds(stream)) {
                return true;
            }
            const std::vector<float> out = buffer();
            heard.insert(heard.end(), out.begin(), out.end());
        }
        return mixer_.positionSeconds(stream) == mixer_.lengthSeconds(stream);
    }

    static constexpr float kUntouched = std::numeric_limits<float>::quiet_NaN();

private:
    backend::TrackMixer& mixer_;
};

// Whether every sample of `samples` from `from` on is silence.
inline bool silentFrom(const std::vector<float>& samples, std::size_t from = 0)
{
    for (std::size_t at = from; at < samples.size(); ++at) {
        if (samples[at] != 0.0f) {
            return false;
        }
    }
    return true;
}

}  // namespace velmora::audio::testing
