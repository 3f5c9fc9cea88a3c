// MP3, MP2 and MP1 with libmpg123: gapless, and with the exact length even
// for variable-rate files that carry no Xing/Info frame count.

#include "audio/audio_library.h"
#include "audio/backend/track_decoder.h"

#include <mpg123.h>

#include <mutex>

namespace velmora::audio::backend {
namespace {

void initialiseMpg123Once() {
    // A no-op in current libmpg123, required by older versions.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

class MpegDecoder final : public TrackDecoder {
public:
    MpegDecoder(mpg123_handle* handle, int channels, int rate, std::int64_t frames)
        : TrackDecoder(channels, rate, frames), handle_(handle) {}
    ~MpegDecoder() override {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    std::int64_t read(float* out, std::int64_t count) override {
        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channels());
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        const std::size_t wanted = static_cast<std::size_t>(count) * frameBytes;
        std::size_t filled = 0;
        while (filled < wanted) {
            std::size_t done = 0;
            const int result = mpg123_read(handle_, bytes + filled, wanted - filled, &done);
            filled += done;
            if (result == MPG123_DONE) {
                break;
            }
            if (result == MPG123_NEW_FORMAT) {
                // A stream that changes rate or channels half-way: what has
                // been decoded so far is all this decoder can deliver.
                if (!formatUnchanged()) {
                    break;
                }
                continue;
            }
            if (result != MPG123_OK) {
                return filled > 0 ? static_cast<std::int64_t>(filled / frameBytes) : -1;
            }
        }
        return static_cast<std::int64_t>(filled / frameBytes);
    }

    bool rewind() override { return mpg123_seek(handle_, 0, SEEK_SET) == 0; }

private:
    bool formatUnchanged() {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        return mpg123_getformat(handle_, &rate, &channels, &encoding) == MPG123_OK && rate == sampleRate() &&
               channels == this->channels();
    }

    mpg123_handle* handle_;
};

// Owns a handle until it is handed to the decoder.
struct HandleGuard {
    mpg123_handle* handle;
    ~HandleGuard() {
        if (handle != nullptr) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }
};

DecoderOpening failure(int code, const std::string& message) {
    DecoderOpening opening;
    opening.error = code;
    opening.message = message;
    return opening;
}

}  // namespace

DecoderOpening openMpegDecoder(const std::string& path, bool hasLengthTag) {
    initialiseMpg123Once();
    int error = MPG123_OK;
    HandleGuard guard{mpg123_new(nullptr, &error)};
    mpg123_handle* handle = guard.handle;
    if (handle == nullptr) {
        return failure(kResources, std::string("no MPEG decoder: ") + mpg123_plain_strerror(error));
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);

    // Float output at the file's own rate and channel count: the output
    // converts both, so libmpg123 must not resample or mix.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
            return failure(kResources, "this libmpg123 cannot decode to floating point");
        }
    }

    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        return failure(kFileOpen, std::string("cannot open the file: ") + mpg123_strerror(handle));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        return failure(kFileFormat, std::string("no MPEG audio frame found: ") + mpg123_strerror(handle));
    }
    // Without a frame count the length would be estimated from the first
    // frame's bit rate; walking the frame headers (no decoding) makes it
    // exact.
    if (!hasLengthTag && mpg123_scan(handle) != MPG123_OK) {
        return failure(kDecode, std::string("the MPEG frames cannot be read: ") + mpg123_strerror(handle));
    }
    const off_t frames = mpg123_length(handle);
    if (frames < 0) {
        return failure(kDecode, std::string("the length of the MPEG stream is unknown: ") + mpg123_strerror(handle));
    }
    if (frames == 0) {
        return failure(kNoAudio, "the MPEG stream holds no audio frames");
    }

    DecoderOpening opening;
    opening.decoder = std::make_unique<MpegDecoder>(handle, channels, static_cast<int>(rate), frames);
    guard.handle = nullptr;
    return opening;
}

}  // namespace velmora::audio::backend
