#include "audio/backend/track_mixer.h"

#include "audio/backend/track_conversion.h"
#include "audio/backend/track_decoder.h"

#include <algorithm>
#include <deque>
#include <functional>

namespace velmora::audio::backend {

// One opened file and where its playback stands.
struct TrackMixer::Track {
    // Held by whoever works the conversion: the decoding thread for one
    // piece, play() to go back to the start. Taken before the mixer's lock.
    std::mutex work;
    std::unique_ptr<TrackConversion> conversion;  // under `work`

    // Fixed at opening.
    std::int64_t sourceFrames = 0;
    // Copied from the decoder so that length and position need only the mixer's lock and never
    // wait for a piece being converted.
    int sourceRate = 0;
    std::int64_t outputFramesTotal = 0;

    // Under the mixer's lock.
    std::deque<float> ahead;              // converted output not played yet
    bool convertedAll = false;            // the conversion has nothing more
    std::int64_t outputFramesPlayed = 0;  // frames handed to the output
    bool ended = false;                   // played to its end
    bool playing = false;
};

TrackMixer::TrackMixer(int outputRate, int outputChannels) : outputRate_(outputRate), outputChannels_(outputChannels) {}

TrackMixer::~TrackMixer() = default;

// --- the engine's thread -----------------------------------------------------

TrackMixer::Stream TrackMixer::add(std::unique_ptr<TrackDecoder> decoder, std::string& reason)
{
    auto track = std::make_shared<Track>();
    track->sourceFrames = decoder->frames();
    track->sourceRate = decoder->sampleRate();
    track->conversion = TrackConversion::create(std::move(decoder), outputRate_, outputChannels_, reason);
    if (!track->conversion) {
        return 0;
    }
    track->outputFramesTotal = track->conversion->outputFramesTotal();

    const Stream handle = nextHandle_++;
    if (nextHandle_ == 0) {
        nextHandle_ = 1;  // 0 means no stream
    }
    {
        std::lock_guard lock(mutex_);
        tracks_.emplace(handle, std::move(track));
    }
    // Tracks that are not playing are converted ahead too, so play() can find samples ready.
    wakeDecoder_.notify_one();
    return handle;
}

bool TrackMixer::has(Stream stream) const
{
    std::lock_guard lock(mutex_);
    return find(stream) != nullptr;
}

int TrackMixer::play(Stream stream, bool restart, std::string& reason)
{
    std::shared_ptr<Track> track;
    {
        std::lock_guard lock(mutex_);
        track = find(stream);
        if (!track) {
            return kBadHandle;
        }
        const bool atStart = track->outputFramesPlayed == 0 && !track->ended;
        restart = restart && !atStart;
        if (!restart) {
            // Played to its end and not restarted: nothing is left to play.
            track->playing = !track->ended;
        }
    }
    if (!restart) {
        // A decoding thread waiting for the idle output to be needed again.
        wakeDecoder_.notify_one();
        return kOk;
    }
    return rewind(*track, reason) ? kOk : kDecode;
}

bool TrackMixer::stop(Stream stream)
{
    {
        std::lock_guard lock(mutex_);
        const std::shared_ptr<Track> track = find(stream);
        if (!track) {
            return false;
        }
        // The queue and the position stay, so play() without `restart` goes on from here.
        track->playing = false;
    }
    // The output may be idle now.
    wakeDecoder_.notify_one();
    return true;
}

bool TrackMixer::release(Stream stream)
{
    std::shared_ptr<Track> released;
    {
        std::lock_guard lock(mutex_);
        const auto found = tracks_.find(stream);
        if (found == tracks_.end()) {
            return false;
        }
        released = std::move(found->second);
        tracks_.erase(found);
    }
    // Closed outside the lock (or by the decoding thread, should it be
    // converting a piece of it): the output no longer sees the track.
    released.reset();
    wakeDecoder_.notify_one();
    return true;
}

std::optional<double> TrackMixer::lengthSeconds(Stream stream) const
{
    std::lock_guard lock(mutex_);
    const std::shared_ptr<Track> track = find(stream);
    if (!track) {
        return std::nullopt;
    }
    return static_cast<double>(track->sourceFrames) / static_cast<double>(track->sourceRate);
}

std::optional<double> TrackMixer::positionSeconds(Stream stream) const
{
    std::lock_guard lock(mutex_);
    const std::shared_ptr<Track> track = find(stream);
    if (!track) {
        return std::nullopt;
    }
    return static_cast<double>(positionFrames(*track)) / static_cast<double>(track->sourceRate);
}

std::int64_t TrackMixer::outputFramesPlayed(Stream stream) const
{
    std::lock_guard lock(mutex_);
    const std::shared_ptr<Track> track = find(stream);
    return track ? track->outputFramesPlayed : -1;
}

bool TrackMixer::anyPlaying() const
{
    std::lock_guard lock(mutex_);
    return anyPlayingLocked();
}

void TrackMixer::setOutputRunning(bool running)
{
    {
        std::lock_guard lock(mutex_);
        outputRunning_ = running;
    }
    wakeDecoder_.notify_one();
}

bool TrackMixer::outputRunning() const
{
    std::lock_guard lock(mutex_);
    return outputRunning_;
}

bool TrackMixer::stopOutputIfIdle()
{
    std::lock_guard lock(mutex_);
    // Checked and cleared under one lock, so no play() can start a track in between.
    if (anyPlayingLocked()) {
        return false;
    }
    outputRunning_ = false;
    return true;
}

// --- the output's thread -----------------------------------------------------

void TrackMixer::fill(float* out, std::int64_t frames)
{
    {
        std::lock_guard lock(mutex_);
        // Silence first, because mixInto() adds to what is there and may add fewer frames than
        // asked for.
        std::fill(out, out + frames * outputChannels_, 0.0f);
        for (auto& [handle, track] : tracks_) {
            if (track->playing) {
                mixInto(*track, out, frames);
            }
        }
    }
    wakeDecoder_.notify_one();
}

void TrackMixer::mixInto(Track& track, float* out, std::int64_t frames)
{
    const std::int64_t channels = outputChannels_;
    const std::int64_t ready = static_cast<std::int64_t>(track.ahead.size()) / channels;
    // Asked for 512 frames with 300 ready, it mixes 300 and leaves the other 212 as they are. The
    // last limit keeps the track from playing past its total.
    const std::int64_t count = std::min({frames, ready, track.outputFramesTotal - track.outputFramesPlayed});
    const auto end = track.ahead.begin() + count * channels;
    std::transform(track.ahead.begin(), end, out, out, std::plus<float>());
    track.ahead.erase(track.ahead.begin(), end);
    track.outputFramesPlayed += count;
    const bool allPlayed = track.outputFramesPlayed >= track.outputFramesTotal;
    // An empty queue alone is no end, since the decoder may just be behind; it is one once the
    // conversion has nothing more, which also covers a file that ends early.
    if (allPlayed || (track.convertedAll && track.ahead.empty())) {
        track.ended = true;
        track.playing = false;
    }
}

// --- the decoding thread -----------------------------------------------------

bool TrackMixer::decodeNextPiece()
{
    std::shared_ptr<Track> track;
    {
        std::lock_guard lock(mutex_);
        track = mostInNeed();
    }
    if (!track) {
        return false;
    }
    convertPiece(*track);
    return true;
}

DecoderStep TrackMixer::waitForWorkAndDecode()
{
    std::shared_ptr<Track> track;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (finished_) {
                return DecoderStep::Finished;
            }
            track = mostInNeed();
            if (track) {
                break;
            }
            if (outputIdleLocked()) {
                return DecoderStep::OutputIdle;
            }
            decoderWaiting_ = true;
            wakeDecoder_.wait(lock);
            decoderWaiting_ = false;
        }
    }
    convertPiece(*track);
    return DecoderStep::PieceConverted;
}

bool TrackMixer::staysIdleFor(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return !wakeDecoder_.wait_for(lock, limit,
                                  [this] { return finished_ || mostInNeed() != nullptr || !outputIdleLocked(); });
}

bool TrackMixer::decoderWaiting() const
{
    std::lock_guard lock(mutex_);
    return decoderWaiting_;
}

void TrackMixer::finish()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wakeDecoder_.notify_all();
}

std::shared_ptr<TrackMixer::Track> TrackMixer::mostInNeed() const
{
    // In samples, not frames; dividing first keeps it a whole number of frames.
    const auto enough = static_cast<std::size_t>(outputRate_ / kAheadFractionOfSecond * outputChannels_);
    std::shared_ptr<Track> chosen;
    for (const auto& [handle, track] : tracks_) {
        if (track->convertedAll || track->ahead.size() >= enough) {
            continue;
        }
        // A playing track goes before an idle one even if its queue is longer: playing with 5000
        // samples beats idle with 0. Between two alike, the shorter queue wins.
        if (!chosen || (track->playing && !chosen->playing) ||
            (track->playing == chosen->playing && track->ahead.size() < chosen->ahead.size())) {
            chosen = track;
        }
    }
    return chosen;
}

void TrackMixer::convertPiece(Track& track)
{
    std::lock_guard work(track.work);
    // piece_ is shared by all tracks, so only one thread may convert at a time.
    piece_.clear();
    const bool more = track.conversion->nextPiece(piece_);
    // Taken only for the append, so the output need not wait for the decoding. `work` is still
    // held: a rewind in between would clear the queue and then get samples from before it.
    std::lock_guard lock(mutex_);
    track.ahead.insert(track.ahead.end(), piece_.begin(), piece_.end());
    track.convertedAll = !more;
}

// Sets the track back to its first frame. Waits for a piece being
// converted, never for the output.
bool TrackMixer::rewind(Track& track, std::string& reason)
{
    std::lock_guard work(track.work);
    const bool rewound = track.conversion->rewind(reason);
    {
        std::lock_guard lock(mutex_);
        track.ahead.clear();
        track.outputFramesPlayed = 0;
        // After a failed rewind the track counts as ended, with nothing to convert or play, so its
        // position reads as the full length.
        track.convertedAll = !rewound;
        track.ended = !rewound;
        track.playing = rewound;
    }
    wakeDecoder_.notify_one();
    return rewound;
}

// --- positions -----------------------------------------------------------------

// Position in the track's own frames: what the output has played, scaled
// back to the source rate, and the whole track once it has ended, so that
// position and length then agree exactly.
std::int64_t TrackMixer::positionFrames(const Track& track) const
{
    if (track.ended) {
        return track.sourceFrames;
    }
    // 24000 frames played at 48000 Hz from a 44100 Hz source give 24000 * 44100 / 48000 = 22050.
    // Dividing first would give 0.
    const std::int64_t played = track.outputFramesPlayed * track.sourceRate / outputRate_;
    return std::min(played, track.sourceFrames);
}

// The caller holds mutex_; the pointer returned stays valid after it is let go.
std::shared_ptr<TrackMixer::Track> TrackMixer::find(Stream stream) const
{
    const auto found = tracks_.find(stream);
    return found == tracks_.end() ? nullptr : found->second;
}

bool TrackMixer::outputIdleLocked() const
{
    return outputRunning_ && !anyPlayingLocked();
}

bool TrackMixer::anyPlayingLocked() const
{
    // For callers that already hold mutex_, which one thread cannot lock twice.
    return std::any_of(tracks_.begin(), tracks_.end(), [](const auto& entry) { return entry.second->playing; });
}

}  // namespace velmora::audio::backend
