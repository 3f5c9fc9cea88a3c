#pragma once
// The real audio library: files decoded with libsndfile (WAV, AIFF, FLAC,
// Ogg Vorbis) and libmpg123 (MP3, MP2, MP1), played through SDL2 audio.
//
// Tracks are decoded and converted to the output's rate and channel count
// on a thread of their own, half a second ahead of the output, a bounded
// piece at a time; SDL's audio thread only copies what is ready, so slow
// media never hold up the output nor a position query. Opening a file reads
// only what is needed to know its exact length.
//
// The tracks, their queues, the mix and the positions are the TrackMixer's
// (track_mixer.h); this class opens the files and the device, runs the
// decoding thread, and turns the mixer's answers into error codes.

#include "audio/audio_library.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::audio {

namespace backend {
class TrackDecoder;
}

struct SdlAudioOptions {
    // When no output device can be opened, play to SDL's silent dummy output
    // instead of failing (one line on stderr says so). Without it init()
    // fails with kDeviceUnavailable, as it does on a machine without sound.
    bool fallBackToDummy = false;
};

class SdlAudioLibrary final : public AudioLibrary {
public:
    explicit SdlAudioLibrary(SdlAudioOptions options = {});
    ~SdlAudioLibrary() override;
    SdlAudioLibrary(const SdlAudioLibrary&) = delete;
    SdlAudioLibrary& operator=(const SdlAudioLibrary&) = delete;

    bool init(int frequency) override;
    Stream createStream(const std::string& path) override;
    // A stream on a decoder opened elsewhere (a source that is no file);
    // `name` goes into the error texts.
    Stream createStream(std::unique_ptr<backend::TrackDecoder> decoder, const std::string& name);
    bool play(Stream stream, bool restart) override;
    bool stop(Stream stream) override;
    bool release(Stream stream) override;
    double lengthSeconds(Stream stream) override;
    double positionSeconds(Stream stream) override;
    int errorCode() override;

    // What went wrong in the last failed call, in words; empty after a
    // successful call.
    std::string errorText() const;
    // The output as it was opened: SDL may give another rate or channel
    // count than asked for. 0 while the output is closed.
    int outputFrequency() const;
    int outputChannels() const;
    // Whether the output plays to SDL's dummy driver (nothing is heard).
    bool playsToDummy() const;
    // Whether SDL's output device runs: only while a track plays, and for
    // a second after the last one stopped.
    bool outputRunning() const;
    // How many output frames the stream has filled since it last started
    // from the beginning: at its end, its whole length at the output rate,
    // so nothing of the track was lost on the way. -1 for no stream.
    std::int64_t outputFramesPlayed(Stream stream) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::audio
