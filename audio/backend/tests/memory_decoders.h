#pragma once
// Decoders that read from memory instead of a file: a tone of any format,
// one that cannot go back to its start, and one that stalls like a slow
// disk until it is let go.

#include "audio/backend/track_decoder.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmora::audio::testing {

// `frames` frames of a quiet tone; it can stop short after `available`
// frames, as a file cut off does.
class ToneDecoder : public backend::TrackDecoder {
public:
    ToneDecoder(int channels, int rate, std::int64_t frames, std::int64_t available = -1)
        : TrackDecoder(channels, rate, frames),
          available_(available < 0 ? frames : available)
    {
    }

protected:
    std::int64_t readFrames(float* out, std::int64_t count) override
    {
        const std::int64_t got = std::min(count, available_ - position_);
        for (std::int64_t frame = 0; frame < got; ++frame, ++position_) {
            const float sample = 0.25f * static_cast<float>(std::sin(0.05 * static_cast<double>(position_)));
            std::fill(out + frame * channels(), out + (frame + 1) * channels(), sample);
        }
        return got;
    }
    bool seekToStart() override
    {
        position_ = 0;
        return true;
    }

private:
    std::int64_t available_;
    std::int64_t position_ = 0;
};

// A tone on media that cannot seek: it plays once and cannot go back.
class OneWayToneDecoder final : public ToneDecoder {
public:
    using ToneDecoder::ToneDecoder;

protected:
    bool seekToStart() override { return false; }
};

// A gate that reads wait at until it opens.
class Gate {
public:
    void passOrWait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    // Waits (boundedly) until a read is held at the gate.
    bool waitForAHeldRead(std::chrono::seconds patience)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [this] { return waiting_ > 0; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

// A tone whose reads after the first `freeReads` wait at `gate`: media so
// slow that the data does not come.
class StallingDecoder final : public ToneDecoder {
public:
    StallingDecoder(std::shared_ptr<Gate> gate, int freeReads, int rate, std::int64_t frames)
        : ToneDecoder(2, rate, frames),
          gate_(std::move(gate)),
          freeReads_(freeReads)
    {
    }

protected:
    std::int64_t readFrames(float* out, std::int64_t count) override
    {
        if (freeReads_ > 0) {
            --freeReads_;
        } else {
            gate_->passOrWait();
        }
        return ToneDecoder::readFrames(out, count);
    }

private:
    std::shared_ptr<Gate> gate_;
    int freeReads_;
};

}  // namespace velmora::audio::testing
