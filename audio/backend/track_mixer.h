#pragma once
// What sits between the decoders and the output device: the open tracks,
// each with its queue of converted output decoded ahead, the mix of the
// playing ones into the output's buffers, and their positions.
//
// Three threads use it: the engine's (open, play, stop, release, ask), the
// output's (fill, which SDL's callback calls) and a decoding thread (one
// piece at a time). It starts no thread itself and knows no device, so the
// tests drive it by calling fill() and decodeNextPiece() as the two others
// would.

#include "audio/audio_library.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::audio::backend {

class TrackDecoder;

// How far the decoding works ahead of the output: half a second.
inline constexpr int kAheadFractionOfSecond = 2;

// What the decoding thread is to do after waitForWorkAndDecode().
enum class DecoderStep {
    PieceConverted,  // one piece of a track was converted
    OutputIdle,      // the output runs with nothing playing: it may be closed
    Finished,        // finish() was called
};

class TrackMixer {
public:
    using Stream = AudioLibrary::Stream;

    TrackMixer(int outputRate, int outputChannels);
    ~TrackMixer();
    TrackMixer(const TrackMixer&) = delete;
    TrackMixer& operator=(const TrackMixer&) = delete;

    int outputRate() const { return outputRate_; }
    int outputChannels() const { return outputChannels_; }

    // --- the engine's thread ---------------------------------------------

    // A new track, not playing; 0 with `reason` when its format cannot be
    // converted for the output.
    Stream add(std::unique_ptr<TrackDecoder> decoder, std::string& reason);
    bool has(Stream stream) const;
    // Plays on from where the track stands, or with `restart` from its
    // start (unless it is there already). An ended track resumed stays at
    // its end. kOk, kBadHandle, or kDecode with `reason` when the track
    // cannot go back to its start (it then counts as ended).
    int play(Stream stream, bool restart, std::string& reason);
    // Holds the position. False for no stream.
    bool stop(Stream stream);
    // Forgets the track; the decoding thread may still finish a piece of it.
    bool release(Stream stream);
    // In seconds of the track; nothing for no stream.
    std::optional<double> lengthSeconds(Stream stream) const;
    // What the output has played, in seconds of the track: exactly the
    // length once the end has played, never before.
    std::optional<double> positionSeconds(Stream stream) const;
    // Output frames filled since the track last started from its start;
    // -1 for no stream.
    std::int64_t outputFramesPlayed(Stream stream) const;
    bool anyPlaying() const;

    // The output device runs, or no longer does (told by whoever starts
    // and closes it). While it runs with nothing playing, the decoding
    // thread hears OutputIdle.
    void setOutputRunning(bool running);
    bool outputRunning() const;
    // When nothing plays, the output counts as stopped from now on and the
    // answer is true; checked and marked under one lock, so that a track
    // started meanwhile keeps the output.
    bool stopOutputIfIdle();

    // --- the output's thread ---------------------------------------------

    // Mixes `frames` frames (interleaved, outputChannels() a frame) of every
    // playing track into `out`, silence where nothing is ready. Only copies:
    // a track whose decoding lags is silent and its position stands still.
    void fill(float* out, std::int64_t frames);

    // --- the decoding thread ---------------------------------------------

    // Converts one piece of the track that needs it most (playing tracks
    // first, then the one with the least ready), without waiting. False
    // when every track has half a second ready or is converted whole.
    bool decodeNextPiece();
    // The decoding thread's loop: waits until a piece is due (and converts
    // it), the output runs idle, or finish() was called.
    DecoderStep waitForWorkAndDecode();
    // After OutputIdle: waits at most `limit` for the output to be needed
    // again (a track playing or to be decoded, finish(), the output
    // stopped). True when it is still idle then, and may be closed.
    bool staysIdleFor(std::chrono::milliseconds limit);
    void finish();
    // Whether the decoding thread waits in waitForWorkAndDecode() for
    // something to do (for the tests: what wakes it).
    bool decoderWaiting() const;

private:
    struct Track;

    std::shared_ptr<Track> find(Stream stream) const;  // needs the lock
    std::shared_ptr<Track> mostInNeed() const;         // needs the lock
    bool anyPlayingLocked() const;
    bool outputIdleLocked() const;
    std::int64_t positionFrames(const Track& track) const;        // needs the lock
    void mixInto(Track& track, float* out, std::int64_t frames);  // needs the lock
    void convertPiece(Track& track);
    bool rewind(Track& track, std::string& reason);

    const int outputRate_;
    const int outputChannels_;

    Stream nextHandle_ = 1;     // the engine's thread only
    std::vector<float> piece_;  // the decoding thread's, reused for every piece

    // Shared by the three threads. Nobody holds it for longer than copying
    // one piece or one output buffer: decoding and file reads happen
    // outside it.
    mutable std::mutex mutex_;
    std::condition_variable wakeDecoder_;
    std::map<Stream, std::shared_ptr<Track>> tracks_;
    bool outputRunning_ = false;
    bool finished_ = false;
    bool decoderWaiting_ = false;
};

}  // namespace velmora::audio::backend
