#include "audio/backend/sdl_audio_library.h"

#include "audio/backend/track_conversion.h"
#include "audio/backend/track_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::audio {
namespace {

constexpr Uint16 kOutputBufferFrames = 1024;
constexpr int kOutputChannels = 2;
// How far the decoding thread works ahead of the output.
constexpr int kAheadFractionOfSecond = 2;  // half a second

// One opened file and where its playback stands.
struct Track {
    // Held by whoever works the conversion: the decoding thread for one
    // piece, play() to go back to the start. Taken before the library's lock.
    std::mutex work;
    std::unique_ptr<backend::TrackConversion> conversion;  // under `work`

    // Fixed at opening.
    std::int64_t sourceFrames = 0;
    int sourceRate = 0;
    std::int64_t outputFramesTotal = 0;

    // Under the library's lock.
    std::deque<float> ahead;              // converted output not played yet
    bool convertedAll = false;            // the conversion has nothing more
    std::int64_t outputFramesPlayed = 0;  // frames handed to the output
    bool ended = false;                   // played to its end
    bool playing = false;
};

}  // namespace

struct SdlAudioLibrary::Impl {
    SdlAudioOptions options;

    // Engine thread only.
    int lastError = kOk;
    std::string lastErrorText;
    bool subsystemStarted = false;
    bool outputOpen = false;  // init() succeeded: the output can be started
    bool dummyOutput = false;
    Stream nextHandle = 1;

    // SDL's output device runs only while a track plays: even paused, its
    // thread wakes for every buffer, which an exhibit that waits for
    // visitors all day would pay for. play() starts it, the decoding thread
    // closes it once nothing plays. Taken before the library's lock.
    std::mutex deviceMutex;
    SDL_AudioDeviceID device = 0;  // under deviceMutex
    SDL_AudioSpec deviceSpec{};    // as first obtained; reopened unchanged

    // Shared with SDL's audio thread and the decoding thread. Nobody holds
    // it for longer than copying one piece or one output buffer: decoding
    // and file reads happen outside it.
    mutable std::mutex mutex;
    std::condition_variable wakeDecoder;
    bool stopping = false;
    bool deviceRunning = false;  // mirrors device != 0 for the decoding thread
    int outputRate = 0;
    int outputChannels = 0;
    std::map<Stream, std::shared_ptr<Track>> tracks;

    std::thread decoder;  // decodes ahead of the output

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
        const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(
            nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (opened == 0) {
            reason = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Opened once to learn what the device takes; it runs when a track
        // plays, with the same rate and channels every time.
        SDL_CloseAudioDevice(opened);
        subsystemStarted = true;
        outputOpen = true;
        deviceSpec = wanted;
        deviceSpec.freq = obtained.freq;
        deviceSpec.channels = obtained.channels;
        {
            std::lock_guard lock(mutex);
            outputRate = obtained.freq;
            outputChannels = obtained.channels;
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        dummyOutput = driver != nullptr && std::string(driver) == "dummy";
        decoder = std::thread([this] { decodeAhead(); });
        return true;
    }

    // Starts the output device unless it runs. Needs deviceMutex.
    bool startDevice(std::string& reason) {
        if (device != 0) {
            return true;
        }
        device = SDL_OpenAudioDevice(nullptr, 0, &deviceSpec, nullptr, 0);
        if (device == 0) {
            reason = SDL_GetError();
            return false;
        }
        {
            std::lock_guard lock(mutex);
            deviceRunning = true;
        }
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    // Closes the output device when no track plays (checked again here,
    // under both locks, so that a play() in between keeps it).
    void closeIdleDevice() {
        std::lock_guard deviceLock(deviceMutex);
        {
            std::lock_guard lock(mutex);
            if (device == 0 || anyPlaying()) {
                return;
            }
            deviceRunning = false;
        }
        SDL_CloseAudioDevice(device);  // waits for the callback to return
        device = 0;
    }

    // Needs the lock.
    bool anyPlaying() const {
        return std::any_of(tracks.begin(), tracks.end(), [](const auto& entry) { return entry.second->playing; });
    }

    bool openDummyDevice(int frequency, std::string& reason) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool opened = openDevice(frequency, reason);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        return opened;
    }

    void closeDevice() {
        {
            std::lock_guard deviceLock(deviceMutex);
            if (device != 0) {
                SDL_CloseAudioDevice(device);  // waits for the callback to return
                device = 0;
            }
        }
        if (decoder.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            wakeDecoder.notify_all();
            decoder.join();
        }
        if (subsystemStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystemStarted = false;
        }
        outputOpen = false;
    }

    // SDL's audio thread: mixes what has been decoded of every playing
    // track into the output. It only copies; a track whose decoding lags
    // behind is silent meanwhile and its position stands still.
    void fillOutput(float* out, int bytes) {
        {
            std::lock_guard lock(mutex);
            const int channels = outputChannels;
            const std::int64_t frames = bytes / static_cast<int>(sizeof(float)) / channels;
            std::fill(out, out + frames * channels, 0.0f);
            for (auto& [handle, track] : tracks) {
                if (track->playing) {
                    mixInto(*track, out, frames);
                }
            }
        }
        wakeDecoder.notify_one();
    }

    // Needs the lock.
    void mixInto(Track& track, float* out, std::int64_t frames) {
        const std::int64_t channels = outputChannels;
        const std::int64_t ready = static_cast<std::int64_t>(track.ahead.size()) / channels;
        const std::int64_t count = std::min({frames, ready, track.outputFramesTotal - track.outputFramesPlayed});
        const auto end = track.ahead.begin() + count * channels;
        std::transform(track.ahead.begin(), end, out, out, std::plus<float>());
        track.ahead.erase(track.ahead.begin(), end);
        track.outputFramesPlayed += count;
        const bool allPlayed = track.outputFramesPlayed >= track.outputFramesTotal;
        if (allPlayed || (track.convertedAll && track.ahead.empty())) {
            track.ended = true;
            track.playing = false;
        }
    }

    // --- decoding ahead ---------------------------------------------------

    // The decoding thread: one piece at a time for the track that has the
    // least ready, playing tracks first; with nothing to do and nothing
    // playing, it stops the output device.
    void decodeAhead() {
        std::vector<float> piece;
        std::unique_lock lock(mutex);
        while (!stopping) {
            std::shared_ptr<Track> track = mostInNeed();
            if (!track && deviceRunning && !anyPlaying()) {
                lock.unlock();
                closeIdleDevice();
                lock.lock();
                continue;
            }
            if (!track) {
                wakeDecoder.wait(lock);
                continue;
            }
            lock.unlock();
            convertPiece(*track, piece);
            lock.lock();
        }
    }

    // Needs the lock.
    std::shared_ptr<Track> mostInNeed() const {
        const std::size_t enough = static_cast<std::size_t>(outputRate / kAheadFractionOfSecond * outputChannels);
        std::shared_ptr<Track> chosen;
        for (const auto& [handle, track] : tracks) {
            if (track->convertedAll || track->ahead.size() >= enough) {
                continue;
            }
            if (!chosen || (track->playing && !chosen->playing) ||
                (track->playing == chosen->playing && track->ahead.size() < chosen->ahead.size())) {
                chosen = track;
            }
        }
        return chosen;
    }

    void convertPiece(Track& track, std::vector<float>& piece) {
        std::lock_guard work(track.work);
        piece.clear();
        const bool more = track.conversion->nextPiece(piece);
        std::lock_guard lock(mutex);
        track.ahead.insert(track.ahead.end(), piece.begin(), piece.end());
        track.convertedAll = !more;
    }

    // Sets the track back to its first frame. Waits for a piece being
    // converted, never for the output.
    bool rewind(Track& track, std::string& reason) {
        std::lock_guard work(track.work);
        const bool rewound = track.conversion->rewind(reason);
        {
            std::lock_guard lock(mutex);
            track.ahead.clear();
            track.outputFramesPlayed = 0;
            track.convertedAll = !rewound;
            track.ended = !rewound;
            track.playing = rewound;
        }
        wakeDecoder.notify_one();
        return rewound;
    }

    // Position in the track's own frames: what the output has played,
    // scaled back to the source rate, and the whole track once it has
    // ended, so that position and length then agree exactly. Needs the lock.
    std::int64_t positionFrames(const Track& track) const {
        if (track.ended) {
            return track.sourceFrames;
        }
        const std::int64_t played = track.outputFramesPlayed * track.sourceRate / outputRate;
        return std::min(played, track.sourceFrames);
    }

    // Needs the lock.
    std::shared_ptr<Track> find(Stream stream) const {
        const auto found = tracks.find(stream);
        return found == tracks.end() ? nullptr : found->second;
    }

    bool badHandle(Stream stream) {
        return fail(kBadHandle, stream == 0 ? "no stream" : "stream " + std::to_string(stream) + " does not exist");
    }

    Stream addTrack(std::unique_ptr<backend::TrackDecoder> decoder, const std::string& name) {
        int rate = 0;
        int channels = 0;
        {
            std::lock_guard lock(mutex);
            rate = outputRate;
            channels = outputChannels;
        }
        auto track = std::make_shared<Track>();
        track->sourceFrames = decoder->frames();
        track->sourceRate = decoder->sampleRate();
        std::string reason;
        track->conversion = backend::TrackConversion::create(std::move(decoder), rate, channels, reason);
        if (!track->conversion) {
            fail(kFileFormat, name + ": " + reason);
            return 0;
        }
        track->outputFramesTotal = track->conversion->outputFramesTotal();

        const Stream handle = nextHandle++;
        if (nextHandle == 0) {
            nextHandle = 1;  // 0 means no stream
        }
        {
            std::lock_guard lock(mutex);
            tracks.emplace(handle, std::move(track));
        }
        wakeDecoder.notify_one();
        succeed();
        return handle;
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
    if (impl.outputOpen) {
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
    if (!impl.outputOpen) {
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
    return impl.addTrack(std::move(opening.decoder), path);
}

AudioLibrary::Stream SdlAudioLibrary::createStream(std::unique_ptr<backend::TrackDecoder> decoder,
                                                   const std::string& name) {
    Impl& impl = *impl_;
    if (!impl.outputOpen) {
        impl.fail(kNoOutput, "the audio output is not open");
        return 0;
    }
    return impl.addTrack(std::move(decoder), name);
}

bool SdlAudioLibrary::play(Stream stream, bool restart) {
    Impl& impl = *impl_;
    // Held until the track is marked playing, so that the decoding thread
    // cannot close the device in between.
    std::lock_guard deviceLock(impl.deviceMutex);
    std::shared_ptr<Track> track;
    {
        std::lock_guard lock(impl.mutex);
        track = impl.find(stream);
        if (!track) {
            return impl.badHandle(stream);
        }
    }
    std::string reason;
    if (!impl.startDevice(reason)) {
        return impl.fail(kDeviceUnavailable, "the audio output could not be started: " + reason);
    }
    {
        std::lock_guard lock(impl.mutex);
        const bool atStart = track->outputFramesPlayed == 0 && !track->ended;
        if (!restart || atStart) {
            // Played to its end and not restarted: nothing is left to play.
            track->playing = !track->ended;
            return impl.succeed();
        }
    }
    if (!impl.rewind(*track, reason)) {
        return impl.fail(kDecode, reason);
    }
    return impl.succeed();
}

bool SdlAudioLibrary::stop(Stream stream) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    const std::shared_ptr<Track> track = impl.find(stream);
    if (!track) {
        return impl.badHandle(stream);
    }
    track->playing = false;
    return impl.succeed();
}

bool SdlAudioLibrary::release(Stream stream) {
    Impl& impl = *impl_;
    std::shared_ptr<Track> released;
    {
        std::lock_guard lock(impl.mutex);
        const auto found = impl.tracks.find(stream);
        if (found == impl.tracks.end()) {
            return impl.badHandle(stream);
        }
        released = std::move(found->second);
        impl.tracks.erase(found);
    }
    // Closed outside the lock (or by the decoding thread, should it be
    // converting a piece of it): the audio thread no longer sees the track.
    released.reset();
    return impl.succeed();
}

double SdlAudioLibrary::lengthSeconds(Stream stream) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    const std::shared_ptr<Track> track = impl.find(stream);
    if (!track) {
        impl.badHandle(stream);
        return -1.0;
    }
    impl.succeed();
    return static_cast<double>(track->sourceFrames) / static_cast<double>(track->sourceRate);
}

double SdlAudioLibrary::positionSeconds(Stream stream) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    const std::shared_ptr<Track> track = impl.find(stream);
    if (!track) {
        impl.badHandle(stream);
        return -1.0;
    }
    impl.succeed();
    return static_cast<double>(impl.positionFrames(*track)) / static_cast<double>(track->sourceRate);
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

bool SdlAudioLibrary::playsToDummy() const { return impl_->outputOpen && impl_->dummyOutput; }

bool SdlAudioLibrary::outputRunning() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->deviceRunning;
}

}  // namespace velmora::audio
