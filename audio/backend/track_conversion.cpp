#include "audio/backend/track_conversion.h"

#include <SDL.h>

#include <algorithm>
#include <limits>

namespace velmora::audio::backend {
namespace {

// Silence fed behind the last frame before flushing the converter: SDL's
// resampler keeps back the last several hundred frames at a flush unless
// more input follows them. It is fed a piece at a time and stops as soon
// as the whole track has come out.
constexpr std::int64_t kTailPaddingFrames = 4096;

SDL_AudioStream* newConverter(const TrackDecoder& decoder, int outputRate, int outputChannels, std::string& reason)
{
    SDL_AudioStream* converter =
        SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(decoder.channels()), decoder.sampleRate(), AUDIO_F32SYS,
                           static_cast<Uint8>(outputChannels), outputRate);
    if (converter == nullptr) {
        reason = "cannot convert " + std::to_string(decoder.channels()) + " channels at " +
                 std::to_string(decoder.sampleRate()) + " Hz for the output: " + SDL_GetError();
    }
    return converter;
}

}  // namespace

std::unique_ptr<TrackConversion> TrackConversion::create(std::unique_ptr<TrackDecoder> decoder, int outputRate,
                                                         int outputChannels, std::string& reason)
{
    // The decoders refuse such formats; a decoder made elsewhere may not.
    // SDL takes the channel count as 8 bits: 256 would become 0.
    reason = unplayableFormat(decoder->channels(), decoder->sampleRate());
    if (!reason.empty()) {
        return nullptr;
    }
    // Far beyond any real track (years), but its length at the output rate
    // must still be a number.
    if (decoder->frames() > std::numeric_limits<std::int64_t>::max() / 2 / std::max(outputRate, 1)) {
        reason = "the track is too long to be played";
        return nullptr;
    }
    SDL_AudioStream* converter = newConverter(*decoder, outputRate, outputChannels, reason);
    if (converter == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<TrackConversion>(
        new TrackConversion(std::move(decoder), converter, outputRate, outputChannels));
}

TrackConversion::TrackConversion(std::unique_ptr<TrackDecoder> decoder, SDL_AudioStream* converter, int outputRate,
                                 int outputChannels)
    : decoder_(std::move(decoder)),
      converter_(converter),
      outputRate_(outputRate),
      outputChannels_(outputChannels)
{
    const std::int64_t rate = decoder_->sampleRate();
    outputFramesTotal_ = (decoder_->frames() * outputRate_ + rate / 2) / rate;
    sourcePieceFrames_ = std::max<std::int64_t>(1, rate / kPiecesPerSecond);
    sourceBuffer_.resize(static_cast<std::size_t>(sourcePieceFrames_ * decoder_->channels()));
}

TrackConversion::~TrackConversion()
{
    SDL_FreeAudioStream(converter_);
}

std::int64_t TrackConversion::maxPieceFrames() const
{
    return std::max(1, outputRate_ / kPiecesPerSecond);
}

bool TrackConversion::nextPiece(std::vector<float>& out)
{
    // SDL converts in chunks of its own: when resampling up from a low rate
    // one chunk can hold half a second, which is then handed out over
    // several pieces.
    if (convertedFrames() < maxPieceFrames()) {
        if (!sourceEnded_) {
            feedSource();
        } else if (!flushed_) {
            feedTailPadding();
        }
    }
    takeConverted(out);
    const bool allOut = outputFramesTaken_ >= outputFramesDue();
    const bool drained = flushed_ && convertedFrames() == 0;
    return !allOut && !drained;
}

std::int64_t TrackConversion::convertedFrames() const
{
    return SDL_AudioStreamAvailable(converter_) / static_cast<std::int64_t>(sizeof(float) * outputChannels_);
}

std::int64_t TrackConversion::outputFramesDue() const
{
    if (!sourceEnded_) {
        return outputFramesTotal_;
    }
    // A file that ends early: what its frames become, not the padding.
    const std::int64_t rate = decoder_->sampleRate();
    return std::min(outputFramesTotal_, (sourceFramesRead_ * outputRate_ + rate / 2) / rate);
}

void TrackConversion::feedSource()
{
    const std::int64_t got = decoder_->read(sourceBuffer_.data(), sourcePieceFrames_);
    // A decoding error ends the track where it is, like its end.
    sourceFramesRead_ += std::max<std::int64_t>(got, 0);
    if (got <= 0 || SDL_AudioStreamPut(converter_, sourceBuffer_.data(),
                                       static_cast<int>(got * decoder_->channels() * sizeof(float))) != 0) {
        sourceEnded_ = true;
    }
}

void TrackConversion::feedTailPadding()
{
    const std::int64_t frames = std::min(sourcePieceFrames_, kTailPaddingFrames - paddingFed_);
    std::fill(sourceBuffer_.begin(), sourceBuffer_.end(), 0.0f);
    SDL_AudioStreamPut(converter_, sourceBuffer_.data(),
                       static_cast<int>(frames * decoder_->channels() * sizeof(float)));
    paddingFed_ += frames;
    if (paddingFed_ >= kTailPaddingFrames) {
        SDL_AudioStreamFlush(converter_);
        flushed_ = true;
    }
}

void TrackConversion::takeConverted(std::vector<float>& out)
{
    const std::int64_t frameBytes = static_cast<std::int64_t>(sizeof(float)) * outputChannels_;
    const std::int64_t wanted = std::min({convertedFrames(), maxPieceFrames(), outputFramesDue() - outputFramesTaken_});
    if (wanted <= 0) {
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(wanted * outputChannels_));
    const int got =
        std::max(SDL_AudioStreamGet(converter_, out.data() + start, static_cast<int>(wanted * frameBytes)), 0);
    out.resize(start + static_cast<std::size_t>(got / frameBytes * outputChannels_));
    outputFramesTaken_ += got / frameBytes;
}

bool TrackConversion::rewind(std::string& reason)
{
    if (!decoder_->rewind()) {
        reason = "the file cannot be played again from its start";
        return false;
    }
    SDL_AudioStream* converter = newConverter(*decoder_, outputRate_, outputChannels_, reason);
    if (converter == nullptr) {
        return false;
    }
    SDL_FreeAudioStream(converter_);
    converter_ = converter;
    paddingFed_ = 0;
    sourceFramesRead_ = 0;
    outputFramesTaken_ = 0;
    sourceEnded_ = false;
    flushed_ = false;
    return true;
}

}  // namespace velmora::audio::backend
