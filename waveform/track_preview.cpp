#include "waveform/track_preview.h"

#include "audio/backend/sdl_audio_library.h"
#include "audio/backend/track_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::waveform {

namespace {

constexpr int kOutputRate = 44100;

// Frames [first, first + count) of another decoder, as a track of their own:
// the frames before are decoded and dropped (the decoders only go back to
// the start), on the thread that reads.
class StretchDecoder final : public audio::backend::TrackDecoder {
public:
    StretchDecoder(std::unique_ptr<TrackDecoder> whole, std::int64_t first, std::int64_t count)
        : TrackDecoder(whole->channels(), whole->sampleRate(), count),
          whole_(std::move(whole)),
          first_(first),
          toSkip_(first)
    {
    }

protected:
    std::int64_t readFrames(float* out, std::int64_t count) override
    {
        while (toSkip_ > 0) {
            const std::int64_t got = whole_->read(out, std::min(toSkip_, count));
            if (got <= 0)
                return got;
            toSkip_ -= got;
        }
        return whole_->read(out, count);
    }
    bool seekToStart() override
    {
        toSkip_ = first_;
        return whole_->rewind();
    }

private:
    std::unique_ptr<TrackDecoder> whole_;
    std::int64_t first_;
    std::int64_t toSkip_;
};

}  // namespace

TrackPreview::TrackPreview()
    : output_(std::make_unique<audio::SdlAudioLibrary>(audio::SdlAudioOptions{.fallBackToDummy = true})),
      thread_([this] { run(); })
{
}

TrackPreview::~TrackPreview()
{
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_one();
    thread_.join();
    const std::lock_guard lock(mutex_);
    releaseStream();
}

void TrackPreview::play(const std::string& path, double fromSeconds, std::optional<double> toSeconds)
{
    {
        const std::lock_guard lock(mutex_);
        pending_ = Request{path, std::max(fromSeconds, 0.0), toSeconds};
        starting_ = true;
        startingFrom_ = std::max(fromSeconds, 0.0);
    }
    wake_.notify_one();
}

void TrackPreview::stop()
{
    {
        const std::lock_guard lock(mutex_);
        pending_ = Request{};
        starting_ = false;
        releaseStream();
    }
    wake_.notify_one();
}

std::optional<double> TrackPreview::position() const
{
    const std::lock_guard lock(mutex_);
    if (starting_)
        return startingFrom_;
    if (stream_ == 0)
        return std::nullopt;
    const double played = output_->positionSeconds(stream_);
    const double length = output_->lengthSeconds(stream_);
    if (played < 0 || played >= length)
        return std::nullopt;
    return streamOffset_ + played;
}

std::string TrackPreview::error() const
{
    const std::lock_guard lock(mutex_);
    return error_;
}

void TrackPreview::releaseStream()
{
    if (stream_ != 0)
        output_->release(stream_);
    stream_ = 0;
}

void TrackPreview::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return finished_ || pending_; });
        if (finished_) {
            // What SDL keeps for this thread (its error text), which it
            // frees by itself only for threads it started.
            SDL_TLSCleanup();
            return;
        }
        const Request request = *pending_;
        pending_.reset();
        releaseStream();
        if (request.path.empty())
            continue;
        lock.unlock();
        start(request);
        lock.lock();
    }
}

void TrackPreview::start(const Request& request)
{
    // Opening a file may take a while (an MP3 without a length is counted
    // through): outside the lock, so that position() does not wait for it.
    audio::backend::DecoderOpening opening = audio::backend::openTrackDecoder(request.path);
    const std::lock_guard lock(mutex_);
    if (pending_)
        return;  // a newer request came meanwhile
    starting_ = false;
    error_.clear();
    if (!opening.decoder) {
        error_ = opening.message;
        return;
    }
    if (!outputOpen_ && !(outputOpen_ = output_->init(kOutputRate))) {
        error_ = output_->errorText();
        return;
    }
    const int rate = opening.decoder->sampleRate();
    const std::int64_t frames = opening.decoder->frames();
    const std::int64_t first = std::clamp<std::int64_t>(std::llround(request.from * rate), 0, frames);
    const std::int64_t last =
        request.to ? std::clamp<std::int64_t>(std::llround(*request.to * rate), first, frames) : frames;
    if (last <= first)
        return;
    auto stretch = std::make_unique<StretchDecoder>(std::move(opening.decoder), first, last - first);
    stream_ = output_->createStream(std::move(stretch), request.path);
    streamOffset_ = double(first) / rate;
    if (stream_ == 0 || !output_->play(stream_, true)) {
        error_ = output_->errorText();
        releaseStream();
    }
}

}  // namespace velmora::waveform
