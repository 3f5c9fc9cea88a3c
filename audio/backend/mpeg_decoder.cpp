// MP3, MP2 and MP1 with libmpg123: gapless, and with the exact length even
// for variable-rate files that carry no Xing/Info frame count.

#include "audio/audio_library.h"
#include "audio/backend/track_decoder.h"
#include "core/utf8_names.h"

#include <mpg123.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace velmora::audio::backend {
namespace {

void initialiseMpg123Once()
{
    // A no-op in current libmpg123, required by older versions.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// libmpg123 reads the file through these, from the C library's buffered
// stream: its own reader asks the system for every frame header and every
// frame body apart, which made counting the frames of an hour-long file
// without a frame count (about 275,000 reads) take ten times longer than
// the counting itself.
mpg123_ssize_t readFromFile(void* file, void* buffer, std::size_t bytes)
{
    auto* stream = static_cast<std::FILE*>(file);
    const std::size_t got = std::fread(buffer, 1, bytes, stream);
    if (got == 0 && std::ferror(stream) != 0) {
        return -1;
    }
    return static_cast<mpg123_ssize_t>(got);
}

off_t seekInFile(void* file, off_t offset, int whence)
{
    auto* stream = static_cast<std::FILE*>(file);
    if (std::fseek(stream, static_cast<long>(offset), whence) != 0) {
        return -1;
    }
    return static_cast<off_t>(std::ftell(stream));
}

class MpegDecoder final : public TrackDecoder {
public:
    MpegDecoder(File file, mpg123_handle* handle, int channels, int rate, std::int64_t frames)
        : TrackDecoder(channels, rate, frames),
          file_(std::move(file)),
          handle_(handle)
    {
    }
    ~MpegDecoder() override
    {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

protected:
    std::int64_t readFrames(float* out, std::int64_t count) override
    {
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

    bool seekToStart() override { return mpg123_seek(handle_, 0, SEEK_SET) == 0; }

private:
    bool formatUnchanged()
    {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        return mpg123_getformat(handle_, &rate, &channels, &encoding) == MPG123_OK && rate == sampleRate() &&
               channels == this->channels();
    }

    File file_;  // closed after the handle that reads it
    mpg123_handle* handle_;
};

// Owns a handle until it is handed to the decoder.
struct HandleGuard {
    mpg123_handle* handle;
    ~HandleGuard()
    {
        if (handle != nullptr) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }
};

// The most samples one byte of MPEG audio can stand for: the smallest
// frames (8 kbit/s layer III or II at 24 kHz, 32 kbit/s layer I) hold 24
// samples a byte.
constexpr std::int64_t kMaxSamplesPerByte = 24;

// libmpg123's words for its last error, or nothing when it has none (its
// text would then read "No error").
std::string reasonOf(mpg123_handle* handle)
{
    if (mpg123_errcode(handle) == MPG123_OK) {
        return "";
    }
    return std::string(": ") + mpg123_strerror(handle);
}

// The stream's length in samples as libmpg123 states it, unless the file's
// size cannot hold it: a frame count in the first frame (Xing/Info) is then
// a lie, and the frame headers are walked instead (no decoding).
off_t believableLength(mpg123_handle* handle, bool hasLengthTag, std::int64_t fileBytes)
{
    if (hasLengthTag) {
        const off_t stated = mpg123_length(handle);
        if (stated > 0 && stated / kMaxSamplesPerByte <= fileBytes) {
            return stated;
        }
    }
    if (mpg123_scan(handle) != MPG123_OK) {
        return -1;
    }
    return mpg123_length(handle);
}

}  // namespace

DecoderOpening openMpegDecoder(const std::string& path, bool hasLengthTag, std::int64_t fileBytes)
{
    initialiseMpg123Once();
    File file(open_utf8_file(path, "rb"));
    if (!file) {
        return openingFailure(kFileOpen, std::string("cannot open the file: ") + std::strerror(errno));
    }
    int error = MPG123_OK;
    HandleGuard guard{mpg123_new(nullptr, &error)};
    mpg123_handle* handle = guard.handle;
    if (handle == nullptr) {
        return openingFailure(kResources, std::string("no MPEG decoder: ") + mpg123_plain_strerror(error));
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
            return openingFailure(kResources, "this libmpg123 cannot decode to floating point");
        }
    }

    if (mpg123_replace_reader_handle(handle, &readFromFile, &seekInFile, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, file.get()) != MPG123_OK) {
        return openingFailure(kFileOpen, "cannot open the file" + reasonOf(handle));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        return openingFailure(kFileFormat, "no MPEG audio frame found" + reasonOf(handle));
    }
    if (const std::string reason = unplayableFormat(channels, rate); !reason.empty()) {
        return openingFailure(kFileFormat, reason);
    }
    // Without a frame count the length would be estimated from the first
    // frame's bit rate; libmpg123's walk over the frame headers (no
    // decoding) makes it exact.
    const off_t frames = believableLength(handle, hasLengthTag, fileBytes);
    if (frames < 0) {
        return openingFailure(kDecode, "the MPEG frames cannot be counted" + reasonOf(handle));
    }
    if (frames == 0) {
        return openingFailure(kNoAudio, "the MPEG stream holds no audio frames");
    }

    DecoderOpening opening;
    opening.decoder = std::make_unique<MpegDecoder>(std::move(file), handle, channels, static_cast<int>(rate), frames);
    guard.handle = nullptr;
    return opening;
}

}  // namespace velmora::audio::backend
