#include "audio/backend/sdl_audio_library.h"

#include "audio/backend/track_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace velmora::audio {
namespace {

// Source frames decoded at a time on the audio thread.
constexpr std::int64_t kDecodeChunkFrames = 4096;
// Silence fed behind the last frame before flushing the converter: SDL's
// resampler keeps back the last several hundred frames at a flush unless
// more input follows them.
constexpr std::int64_t kTailPaddingFrames = 4096;
constexpr Uint16 kOutputBufferFrames = 1024;
constexpr int kOutputChannels = 2;

// One opened file and where its playback stands. Touched only under the
// library's lock.
struct Track {
    std::unique_ptr<backend::TrackDecoder> decoder;
    SDL_AudioStream* converter = nullptr;  // source format -> output format
    std::vector<float> decodeBuffer;
    std::int64_t outputFramesTotal = 0;   // what the whole track becomes at the output
    std::int64_t sourceFramesRead = 0;    // frames taken from the decoder
    std::int64_t outputFramesPlayed = 0;  // frames handed to the output
    bool sourceEnded = false;             // the decoder has nothing more
    bool flushed = false;                 // the converter has had its last input
    bool ended = false;                   // played to its end
    bool playing = false;

    Track() = default;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    ~Track() {
        if (converter != nullptr) {
            SDL_FreeAudioStream(converter);
        }
    }
};

}  // namespace

struct SdlAudioLibrary::Impl {
    SdlAudioOptions options;

    // Engine thread only.
    int lastError = kOk;
    std::string lastErrorText;
    bool subsystemStarted = false;
    SDL_AudioDeviceID device = 0;
    bool dummyOutput = false;
    Stream nextHandle = 1;

    // Shared with SDL's audio thread.
    mutable std::mutex mutex;
    int outputRate = 0;
    int outputChannels = 0;
    std::vector<float> mixBuffer;
    std::map<Stream, std::unique_ptr<Track>> tracks;

    bool succeed() {
        lastError = kOk;
        lastErrorText.clear();
        return true;
    }
    bool fail(int code, std::string text) {
        lastError = code;
        lastErrorText = std::move(text);
        return false;
    }

    // --- output ---------------------------------------------------------

    static void SDLCALL audioCallback(void* userdata, Uint8* stream, int bytes) {
        static_cast<Impl*>(userdata)->fillOutput(reinterpret_cast<float*>(stream), bytes);
    }

    bool openDevice(int frequency, std::string& reason) {
        // SDL would otherwise take over SIGINT and SIGTERM, and the program
        // that holds the audio would no longer end when told to.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            reason = SDL_GetError();
            return false;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = frequency;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = kOutputChannels;
        wanted.samples = kOutputBufferFrames;
        wanted.callback = &Impl::audioCallback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device == 0) {
            reason = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        subsystemStarted = true;
        {
            std::lock_guard lock(mutex);
            outputRate = obtained.freq;
            outputChannels = obtained.channels;
            mixBuffer.assign(static_cast<std::size_t>(obtained.samples) * obtained.channels, 0.0f);
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        dummyOutput = driver != nullptr && std::string(driver) == "dummy";
        SDL_PauseAudioDevice(device, 0);  // the callback plays silence until a track plays
        return true;
    }

    bool openDummyDevice(int frequency, std::string& reason) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool opened = openDevice(frequency, reason);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        return opened;
    }

    void closeDevice() {
        if (device != 0) {
            SDL_CloseAudioDevice(device);  // waits for the callback to return
            device = 0;
        }
        if (subsystemStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystemStarted = false;
        }
    }

    // SDL's audio thread: mixes every playing track into the output.
    void fillOutput(float* out, int bytes) {
        std::lock_guard lock(mutex);
        const int channels = outputChannels;
        int frames = bytes / static_cast<int>(sizeof(float)) / channels;
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
        const int bufferFrames = static_cast<int>(mixBuffer.size()) / channels;
        while (frames > 0) {
            const int portion = std::min(frames, bufferFrames);
            for (auto& [handle, track] : tracks) {
                if (track->playing) {
                    const int got = pull(*track, mixBuffer.data(), portion);
                    for (int i = 0; i < got * channels; ++i) {
                        out[i] += mixBuffer[static_cast<std::size_t>(i)];
                    }
                }
            }
            out += static_cast<std::ptrdiff_t>(portion) * channels;
            frames -= portion;
        }
    }

    // Takes up to `frames` output frames of `track`, decoding as needed.
    int pull(Track& track, float* out, int frames) {
        const std::int64_t frameBytes = static_cast<std::int64_t>(sizeof(float)) * outputChannels;
        const std::int64_t wanted = std::min<std::int64_t>(frames, track.outputFramesTotal - track.outputFramesPlayed);
        while (!track.flushed && SDL_AudioStreamAvailable(track.converter) < wanted * frameBytes) {
            feed(track);
        }
        int got = wanted > 0 ? SDL_AudioStreamGet(track.converter, out, static_cast<int>(wanted * frameBytes)) : 0;
        got = std::max(got, 0) / static_cast<int>(frameBytes);
        track.outputFramesPlayed += got;
        const bool allPlayed = track.outputFramesPlayed >= track.outputFramesTotal;
        const bool drained = track.flushed && SDL_AudioStreamAvailable(track.converter) == 0;
        if (allPlayed || drained) {
            track.ended = true;
            track.playing = false;
        }
        return got;
    }

    // Puts the next chunk of the track into its converter; after the last
    // frame, the silence that pushes the tail out, and the flush.
    void feed(Track& track) {
        backend::TrackDecoder& decoder = *track.decoder;
        const int channels = decoder.channels();
        if (!track.sourceEnded) {
            const std::int64_t count = std::min(kDecodeChunkFrames, decoder.frames() - track.sourceFramesRead);
            const std::int64_t got = count > 0 ? decoder.read(track.decodeBuffer.data(), count) : 0;
            // A decoding error ends the track where it is, like its end.
            if (got <= 0 || SDL_AudioStreamPut(track.converter, track.decodeBuffer.data(),
                                               static_cast<int>(got * channels * sizeof(float))) != 0) {
                track.sourceEnded = true;
                return;
            }
            track.sourceFramesRead += got;
            track.sourceEnded = track.sourceFramesRead >= decoder.frames();
            return;
        }
        std::fill(track.decodeBuffer.begin(), track.decodeBuffer.end(), 0.0f);
        SDL_AudioStreamPut(track.converter, track.decodeBuffer.data(),
                           static_cast<int>(kTailPaddingFrames * channels * sizeof(float)));
        SDL_AudioStreamFlush(track.converter);
        track.flushed = true;
    }

    // Sets the track back to its first frame, with a fresh converter.
    bool rewind(Track& track, std::string& reason) {
        if (!track.decoder->rewind()) {
            reason = "the file cannot be played again from its start";
            return false;
        }
        SDL_AudioStream* converter = newConverter(*track.decoder, reason);
        if (converter == nullptr) {
            return false;
        }
        SDL_FreeAudioStream(track.converter);
        track.converter = converter;
        track.sourceFramesRead = 0;
        track.outputFramesPlayed = 0;
        track.sourceEnded = false;
        track.flushed = false;
        track.ended = false;
        return true;
    }

    // Needs the lock (reads the output format).
    SDL_AudioStream* newConverter(const backend::TrackDecoder& decoder, std::string& reason) const {
        SDL_AudioStream* converter = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(decoder.channels()),
                                                        decoder.sampleRate(), AUDIO_F32SYS,
                                                        static_cast<Uint8>(outputChannels), outputRate);
        if (converter == nullptr) {
            reason = std::string("cannot convert ") + std::to_string(decoder.channels()) + " channels at " +
                     std::to_string(decoder.sampleRate()) + " Hz for the output: " + SDL_GetError();
        }
        return converter;
    }

    // Position in the track's own frames: what the output has played,
    // scaled back to the source rate, and the whole track once it has
    // ended, so that position and length then agree exactly.
    std::int64_t positionFrames(const Track& track) const {
        const std::int64_t total = track.decoder->frames();
        if (track.ended) {
            return total;
        }
        const std::int64_t played = track.outputFramesPlayed * track.decoder->sampleRate() / outputRate;
        return std::min(played, total);
    }

    Track* find(Stream stream) {
        const auto found = tracks.find(stream);
        return found == tracks.end() ? nullptr : found->second.get();
    }

    bool badHandle(Stream stream) {
        return fail(kBadHandle, stream == 0 ? "no stream" : "stream " + std::to_string(stream) + " does not exist");
    }
};

SdlAudioLibrary::SdlAudioLibrary(SdlAudioOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
}

SdlAudioLibrary::~SdlAudioLibrary() {
    impl_->closeDevice();
    impl_->tracks.clear();
}

bool SdlAudioLibrary::init(int frequency) {
    Impl& impl = *impl_;
    if (impl.device != 0) {
        return impl.fail(kAlreadyOpen, "the audio output is already open");
    }
    if (frequency <= 0) {
        return impl.fail(kDeviceUnavailable, "no output frequency of " + std::to_string(frequency) + " Hz");
    }
    std::string reason;
    if (impl.openDevice(frequency, reason)) {
        return impl.succeed();
    }
    if (!impl.options.fallBackToDummy) {
        return impl.fail(kDeviceUnavailable, "no audio device could be opened: " + reason);
    }
    std::fprintf(stderr, "No audio device could be opened (%s): playing to SDL's silent dummy output\n",
                 reason.c_str());
    std::string dummyReason;
    if (impl.openDummyDevice(frequency, dummyReason)) {
        return impl.succeed();
    }
    return impl.fail(kDeviceUnavailable,
                     "no audio device could be opened (" + reason + "), nor the dummy output (" + dummyReason + ")");
}

AudioLibrary::Stream SdlAudioLibrary::createStream(const std::string& path) {
    Impl& impl = *impl_;
    if (impl.device == 0) {
        impl.fail(kNoOutput, "the audio output is not open");
        return 0;
    }
    // The slow part, opening and measuring the file, runs without the lock
    // so that the output keeps playing meanwhile.
    backend::DecoderOpening opening = backend::openTrackDecoder(path);
    if (!opening.decoder) {
        impl.fail(opening.error, path + ": " + opening.message);
        return 0;
    }

    auto track = std::make_unique<Track>();
    track->decodeBuffer.resize(static_cast<std::size_t>(std::max(kDecodeChunkFrames, kTailPaddingFrames) *
                                                        opening.decoder->channels()));
    std::string reason;
    std::lock_guard lock(impl.mutex);
    track->converter = impl.newConverter(*opening.decoder, reason);
    if (track->converter == nullptr) {
        impl.fail(kFileFormat, path + ": " + reason);
        return 0;
    }
    const std::int64_t rate = opening.decoder->sampleRate();
    track->outputFramesTotal = (opening.decoder->frames() * impl.outputRate + rate / 2) / rate;
    track->decoder = std::move(opening.decoder);

    const Stream handle = impl.nextHandle++;
    if (impl.nextHandle == 0) {
        impl.nextHandle = 1;  // 0 means no stream
    }
    impl.tracks.emplace(handle, std::move(track));
    impl.succeed();
    return handle;
}

bool SdlAudioLibrary::play(Stream stream, bool restart) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    Track* track = impl.find(stream);
    if (track == nullptr) {
        return impl.badHandle(stream);
    }
    const bool atStart = track->sourceFramesRead == 0 && track->outputFramesPlayed == 0 && !track->ended;
    std::string reason;
    if (restart && !atStart && !impl.rewind(*track, reason)) {
        track->playing = false;
        return impl.fail(kDecode, reason);
    }
    // Played to its end and not restarted: there is nothing left to play.
    track->playing = !track->ended;
    return impl.succeed();
}

bool SdlAudioLibrary::stop(Stream stream) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    Track* track = impl.find(stream);
    if (track == nullptr) {
        return impl.badHandle(stream);
    }
    track->playing = false;
    return impl.succeed();
}

bool SdlAudioLibrary::release(Stream stream) {
    Impl& impl = *impl_;
    std::unique_ptr<Track> released;
    {
        std::lock_guard lock(impl.mutex);
        const auto found = impl.tracks.find(stream);
        if (found == impl.tracks.end()) {
            return impl.badHandle(stream);
        }
        released = std::move(found->second);
        impl.tracks.erase(found);
    }
    // Closed outside the lock: the audio thread no longer sees the track.
    released.reset();
    return impl.succeed();
}

double SdlAudioLibrary::lengthSeconds(Stream stream) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    const Track* track = impl.find(stream);
    if (track == nullptr) {
        impl.badHandle(stream);
        return -1.0;
    }
    impl.succeed();
    return static_cast<double>(track->decoder->frames()) / static_cast<double>(track->decoder->sampleRate());
}

double SdlAudioLibrary::positionSeconds(Stream stream) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    const Track* track = impl.find(stream);
    if (track == nullptr) {
        impl.badHandle(stream);
        return -1.0;
    }
    impl.succeed();
    return static_cast<double>(impl.positionFrames(*track)) / static_cast<double>(track->decoder->sampleRate());
}

int SdlAudioLibrary::errorCode() { return impl_->lastError; }

std::string SdlAudioLibrary::errorText() const { return impl_->lastErrorText; }

int SdlAudioLibrary::outputFrequency() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->outputRate;
}

int SdlAudioLibrary::outputChannels() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->outputChannels;
}

std::int64_t SdlAudioLibrary::outputFramesPlayed(Stream stream) const {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->tracks.find(stream);
    return found == impl_->tracks.end() ? -1 : found->second->outputFramesPlayed;
}

bool SdlAudioLibrary::playsToDummy() const { return impl_->device != 0 && impl_->dummyOutput; }

}  // namespace velmora::audio
