// WAV, AIFF, FLAC, Ogg Vorbis and the other containers of libsndfile.

#include "audio/audio_library.h"
#include "audio/backend/track_decoder.h"

#include <sndfile.h>

#include <limits>

namespace velmora::audio::backend {
namespace {

class SndfileDecoder final : public TrackDecoder {
public:
    SndfileDecoder(SNDFILE* file, const SF_INFO& info)
        : TrackDecoder(info.channels, info.samplerate, info.frames), file_(file) {}
    ~SndfileDecoder() override { sf_close(file_); }
    SndfileDecoder(const SndfileDecoder&) = delete;
    SndfileDecoder& operator=(const SndfileDecoder&) = delete;

    std::int64_t read(float* out, std::int64_t count) override {
        const sf_count_t got = sf_readf_float(file_, out, count);
        if (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR) {
            return -1;
        }
        return got;
    }

    bool rewind() override { return sf_seek(file_, 0, SEEK_SET) == 0; }

private:
    SNDFILE* file_;
};

}  // namespace

DecoderOpening openSndfileDecoder(const std::string& path) {
    DecoderOpening opening;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        opening.error = kFileFormat;
        opening.message = "not an audio file that can be read: " + std::string(sf_strerror(nullptr));
        return opening;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // libsndfile's own MPEG support guesses the length of files without
        // a Xing frame; the MPEG decoder knows it exactly.
        sf_close(file);
        return openMpegDecoder(path, false);
    }
    if (info.frames == 0) {
        sf_close(file);
        opening.error = kNoAudio;
        opening.message = "the file holds no audio frames";
        return opening;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 ||
        info.frames == std::numeric_limits<sf_count_t>::max()) {
        sf_close(file);
        opening.error = kFileFormat;
        opening.message = "the file does not state its channels, rate or length";
        return opening;
    }
    // Integer data arrives scaled to [-1, 1]; float data as it is stored.
    opening.decoder = std::make_unique<SndfileDecoder>(file, info);
    return opening;
}

}  // namespace velmora::audio::backend
