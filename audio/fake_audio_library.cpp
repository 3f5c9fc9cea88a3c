/*
 * Plays tracks without sound: a track is a path, a length and a clock reading, and its position is
 * worked out from the clock whenever it is asked for. Commands end in fail() or succeed(), which
 * set the error code and log the call, so a test can check what was called and in which order.
 * Streams can be created only once init() has succeeded, and a released handle is not given out
 * again.
 */
#include "audio/fake_audio_library.h"

#include <algorithm>

namespace velmora::audio {

bool FakeAudioLibrary::fail(int code, const std::string& call)
{
    error_ = code;
    calls.push_back(call + " failed");
    return false;
}

bool FakeAudioLibrary::succeed(const std::string& call)
{
    error_ = kOk;
    calls.push_back(call);
    return true;
}

FakeAudioLibrary::Track* FakeAudioLibrary::find(Stream stream)
{
    auto it = streams_.find(stream);
    return it == streams_.end() ? nullptr : &it->second;
}

bool FakeAudioLibrary::init(int frequency)
{
    const std::string call = "init " + std::to_string(frequency);
    // An arranged failure leaves initialised_ false, so createStream() then fails with kNoOutput.
    if (initFailure_ != 0)
        return fail(initFailure_, call);
    if (initialised_)
        return fail(kAlreadyOpen, call);
    initialised_ = true;
    return succeed(call);
}

AudioLibrary::Stream FakeAudioLibrary::createStream(const std::string& path)
{
    const std::string call = "create " + path;
    if (!initialised_) {
        fail(kNoOutput, call);
        return 0;
    }
    auto file = files_.find(path);
    if (file == files_.end()) {
        fail(kFileOpen, call);
        return 0;
    }
    const Stream stream = nextHandle_++;
    streams_[stream] = Track{path, file->second};
    succeed(call + " -> " + std::to_string(stream));
    return stream;
}

bool FakeAudioLibrary::play(Stream stream, bool restart)
{
    const std::string call = "play " + std::to_string(stream);
    Track* track = find(stream);
    if (!track)
        return fail(kBadHandle, call);
    const double from = restart ? 0.0 : position(*track);
    if (from >= track->length) {
        // Played to its end and not restarted: nothing is left to play.
        track->heldAt = track->length;
        track->playing = false;
        return succeed(call);
    }
    // Set back so that now minus startedAt gives the position: resuming at 2 s with the clock at
    // 10 s stores 8 s, and at 11 s the track stands at 3 s.
    track->startedAt = clock_.now() - Micros(static_cast<std::int64_t>(from * 1e6));
    track->playing = true;
    return succeed(call);
}

bool FakeAudioLibrary::stop(Stream stream)
{
    const std::string call = "stop " + std::to_string(stream);
    Track* track = find(stream);
    if (!track)
        return fail(kBadHandle, call);
    // Read before playing is cleared: after that, position() would return the old heldAt.
    track->heldAt = positionSeconds(stream);
    track->playing = false;
    return succeed(call);
}

bool FakeAudioLibrary::release(Stream stream)
{
    const std::string call = "release " + std::to_string(stream);
    if (streams_.erase(stream) == 0)
        return fail(kBadHandle, call);
    return succeed(call);
}

double FakeAudioLibrary::lengthSeconds(Stream stream)
{
    Track* track = find(stream);
    if (!track) {
        // Queries set the error code but log nothing, so they leave the call list as it was.
        error_ = kBadHandle;
        return -1;
    }
    return track->length;
}

double FakeAudioLibrary::positionSeconds(Stream stream)
{
    Track* track = find(stream);
    if (!track) {
        error_ = kBadHandle;
        return -1;
    }
    return position(*track);
}

double FakeAudioLibrary::position(const Track& track) const
{
    if (!track.playing)
        return track.heldAt;
    const double played = std::chrono::duration<double>(clock_.now() - track.startedAt).count();
    return std::min(played, track.length);
}

bool FakeAudioLibrary::playing(Stream stream) const
{
    auto it = streams_.find(stream);
    // The flag stays set when the clock passes the end, so the position must be checked too.
    return it != streams_.end() && it->second.playing && position(it->second) < it->second.length;
}

}  // namespace velmora::audio
