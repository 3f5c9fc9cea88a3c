#include "audio/backend/sdl_audio_library.h"

#include "audio/backend/track_decoder.h"
#include "audio/backend/track_mixer.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora::audio {
namespace {

constexpr Uint16 kOutputBufferFrames = 1024;
constexpr int kOutputChannels = 2;
// How long the output device runs on with nothing playing before it is
// closed: the next track, started as the last one stops (a visitor's next
// slide), finds it running, while an exhibit waiting for visitors does not
// keep it.
constexpr std::chrono::milliseconds kIdleBeforeClosing{1000};

// SDL's audio thread: hands the buffer to the mixer.
void SDLCALL fillFromMixer(void* mixer, Uint8* stream, int bytes)
{
    auto& tracks = *static_cast<backend::TrackMixer*>(mixer);
    const std::int64_t frames = bytes / static_cast<int>(sizeof(float)) / tracks.outputChannels();
    tracks.fill(reinterpret_cast<float*>(stream), frames);
}

// For the device opened only to learn its format: it is closed again while
// still paused, before any callback, and there is no mixer yet.
void SDLCALL fillSilence(void*, Uint8* stream, int bytes)
{
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
}

}  // namespace

struct SdlAudioLibrary::Impl {
    SdlAudioOptions options;

    // Engine thread only.
    int lastError = kOk;
    std::string lastErrorText;
    bool subsystemStarted = false;
    bool dummyOutput = false;

    // The tracks, their queues and positions, mixed into SDL's buffers;
    // made when the output opens (init() succeeded), with its format.
    std::unique_ptr<backend::TrackMixer> mixer;

    // SDL's output device runs only while a track plays: even paused, its
    // thread wakes for every buffer, which an exhibit that waits for
    // visitors all day would pay for. play() starts it, the decoding thread
    // closes it once nothing has played for kIdleBeforeClosing. Taken
    // before the mixer's lock.
    std::mutex deviceMutex;
    SDL_AudioDeviceID device = 0;  // under deviceMutex
    SDL_AudioSpec deviceSpec{};    // as first obtained; reopened unchanged

    std::thread decoder;  // decodes ahead of the output

    // Closing a device takes SDL a few buffers' time (it lets the device
    // drain), so an idle device is closed on a thread of its own: neither a
    // track started meanwhile, nor the decoding, nor the start-up waits for
    // it. The decoding thread's, and the destructor's once that has ended.
    std::thread closer;
    // The devices still being closed: an output that allows one device at
    // a time can be opened again once they have closed.
    std::mutex closingMutex;
    std::condition_variable closed;
    int devicesClosing = 0;  // under closingMutex

    bool succeed()
    {
        lastError = kOk;
        lastErrorText.clear();
        return true;
    }
    bool fail(int code, std::string text)
    {
        lastError = code;
        lastErrorText = std::move(text);
        return false;
    }

    // --- output ---------------------------------------------------------

    bool openDevice(int frequency, std::string& reason)
    {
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
        wanted.callback = &fillSilence;
        SDL_AudioSpec obtained{};
        const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(
            nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (opened == 0) {
            reason = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Opened once to learn what the device takes; it runs when a track
        // plays, with the same rate and channels every time. The start-up
        // does not wait for its closing.
        closeInBackground(opened);
        subsystemStarted = true;
        mixer = std::make_unique<backend::TrackMixer>(obtained.freq, obtained.channels);
        deviceSpec = wanted;
        deviceSpec.freq = obtained.freq;
        deviceSpec.channels = obtained.channels;
        deviceSpec.callback = &fillFromMixer;
        deviceSpec.userdata = mixer.get();
        const char* driver = SDL_GetCurrentAudioDriver();
        dummyOutput = driver != nullptr && std::string(driver) == "dummy";
        decoder = std::thread([this] { decodeAhead(); });
        return true;
    }

    // Starts the output device unless it runs. Needs deviceMutex.
    bool startDevice(std::string& reason)
    {
        if (device != 0) {
            return true;
        }
        device = SDL_OpenAudioDevice(nullptr, 0, &deviceSpec, nullptr, 0);
        // A device still closing may refuse the new one (SDL's dummy output
        // does); it may also have closed since the refusal, so try again.
        if (device == 0) {
            waitUntilClosed();
            device = SDL_OpenAudioDevice(nullptr, 0, &deviceSpec, nullptr, 0);
        }
        if (device == 0) {
            reason = SDL_GetError();
            return false;
        }
        mixer->setOutputRunning(true);
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    // Closes the output device when no track plays (checked again here,
    // under both locks, so that a play() in between keeps it). The device
    // is paused first: once that returns, its callback takes nothing from
    // the tracks any more, and a track started meanwhile plays on a new one.
    void closeIdleDevice()
    {
        SDL_AudioDeviceID idle = 0;
        {
            std::lock_guard deviceLock(deviceMutex);
            if (device == 0 || !mixer->stopOutputIfIdle()) {
                return;
            }
            SDL_PauseAudioDevice(device, 1);  // waits for the callback to return
            idle = device;
            device = 0;
        }
        closeInBackground(idle);
    }

    // Closes a paused device on the closer thread. The decoding thread's
    // (and the output's opening, before that thread starts).
    void closeInBackground(SDL_AudioDeviceID idle)
    {
        {
            std::lock_guard closingLock(closingMutex);
            ++devicesClosing;
        }
        // The closer before, should it still be at work, is joined by this
        // one: the decoding thread waits for neither.
        closer = std::thread([this, idle, before = std::move(closer)]() mutable {
            SDL_CloseAudioDevice(idle);
            if (before.joinable()) {
                before.join();
            }
            {
                std::lock_guard closingLock(closingMutex);
                --devicesClosing;
            }
            closed.notify_all();
        });
    }

    void joinCloser()
    {
        if (closer.joinable()) {
            closer.join();
        }
    }

    // Returns once the devices that were being closed have closed.
    void waitUntilClosed()
    {
        std::unique_lock closingLock(closingMutex);
        closed.wait(closingLock, [this] { return devicesClosing == 0; });
    }

    bool openDummyDevice(int frequency, std::string& reason)
    {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool opened = openDevice(frequency, reason);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        return opened;
    }

    void closeDevice()
    {
        {
            std::lock_guard deviceLock(deviceMutex);
            if (device != 0) {
                SDL_CloseAudioDevice(device);  // waits for the callback to return
                device = 0;
            }
        }
        if (decoder.joinable()) {
            mixer->finish();
            decoder.join();
        }
        joinCloser();
        if (subsystemStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystemStarted = false;
        }
    }

    // The decoding thread: one piece at a time for the track that has the
    // least ready, playing tracks first; with nothing to do and nothing
    // playing for kIdleBeforeClosing, it stops the output device.
    void decodeAhead()
    {
        for (;;) {
            switch (mixer->waitForWorkAndDecode()) {
            case backend::DecoderStep::PieceConverted:
                break;
            case backend::DecoderStep::OutputIdle:
                if (mixer->staysIdleFor(kIdleBeforeClosing)) {
                    closeIdleDevice();
                }
                break;
            case backend::DecoderStep::Finished:
                return;
            }
        }
    }

    bool badHandle(Stream stream)
    {
        return fail(kBadHandle, stream == 0 ? "no stream" : "stream " + std::to_string(stream) + " does not exist");
    }

    Stream addTrack(std::unique_ptr<backend::TrackDecoder> decoder, const std::string& name)
    {
        std::string reason;
        const Stream handle = mixer->add(std::move(decoder), reason);
        if (handle == 0) {
            fail(kFileFormat, name + ": " + reason);
            return 0;
        }
        succeed();
        return handle;
    }
};

SdlAudioLibrary::SdlAudioLibrary(SdlAudioOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->options = options;
}

SdlAudioLibrary::~SdlAudioLibrary()
{
    impl_->closeDevice();
}

bool SdlAudioLibrary::init(int frequency)
{
    Impl& impl = *impl_;
    if (impl.mixer) {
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

AudioLibrary::Stream SdlAudioLibrary::createStream(const std::string& path)
{
    Impl& impl = *impl_;
    if (!impl.mixer) {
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
                                                   const std::string& name)
{
    Impl& impl = *impl_;
    if (!impl.mixer) {
        impl.fail(kNoOutput, "the audio output is not open");
        return 0;
    }
    return impl.addTrack(std::move(decoder), name);
}

bool SdlAudioLibrary::play(Stream stream, bool restart)
{
    Impl& impl = *impl_;
    if (!impl.mixer || !impl.mixer->has(stream)) {
        return impl.badHandle(stream);
    }
    // Held until the track is marked playing, so that the decoding thread
    // cannot close the device in between.
    std::lock_guard deviceLock(impl.deviceMutex);
    std::string reason;
    if (!impl.startDevice(reason)) {
        return impl.fail(kDeviceUnavailable, "the audio output could not be started: " + reason);
    }
    const int code = impl.mixer->play(stream, restart, reason);
    if (code == kBadHandle) {
        return impl.badHandle(stream);
    }
    return code == kOk ? impl.succeed() : impl.fail(code, reason);
}

bool SdlAudioLibrary::stop(Stream stream)
{
    Impl& impl = *impl_;
    if (!impl.mixer || !impl.mixer->stop(stream)) {
        return impl.badHandle(stream);
    }
    return impl.succeed();
}

bool SdlAudioLibrary::release(Stream stream)
{
    Impl& impl = *impl_;
    if (!impl.mixer || !impl.mixer->release(stream)) {
        return impl.badHandle(stream);
    }
    return impl.succeed();
}

double SdlAudioLibrary::lengthSeconds(Stream stream)
{
    Impl& impl = *impl_;
    const std::optional<double> length = impl.mixer ? impl.mixer->lengthSeconds(stream) : std::nullopt;
    if (!length) {
        impl.badHandle(stream);
        return -1.0;
    }
    impl.succeed();
    return *length;
}

double SdlAudioLibrary::positionSeconds(Stream stream)
{
    Impl& impl = *impl_;
    const std::optional<double> position = impl.mixer ? impl.mixer->positionSeconds(stream) : std::nullopt;
    if (!position) {
        impl.badHandle(stream);
        return -1.0;
    }
    impl.succeed();
    return *position;
}

int SdlAudioLibrary::errorCode()
{
    return impl_->lastError;
}

std::string SdlAudioLibrary::errorText() const
{
    return impl_->lastErrorText;
}

int SdlAudioLibrary::outputFrequency() const
{
    return impl_->mixer ? impl_->mixer->outputRate() : 0;
}

int SdlAudioLibrary::outputChannels() const
{
    return impl_->mixer ? impl_->mixer->outputChannels() : 0;
}

std::int64_t SdlAudioLibrary::outputFramesPlayed(Stream stream) const
{
    return impl_->mixer ? impl_->mixer->outputFramesPlayed(stream) : -1;
}

bool SdlAudioLibrary::playsToDummy() const
{
    return impl_->mixer && impl_->dummyOutput;
}

bool SdlAudioLibrary::outputRunning() const
{
    return impl_->mixer && impl_->mixer->outputRunning();
}

}  // namespace velmora::audio
