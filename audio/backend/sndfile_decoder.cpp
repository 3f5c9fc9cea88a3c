// WAV, AIFF, FLAC, Ogg Vorbis and the other containers of libsndfile.

#include "audio/audio_library.h"
#include "audio/backend/track_decoder.h"

#include "core/utf8_names.h"

#ifdef _WIN32
// sf_wchar_open(), which opens a file by its wide name.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#ifndef NOMINMAX
#define NOMINMAX
#endif
#endif
#include <sndfile.h>

#include <limits>
#include <memory>
#include <vector>

namespace velmora::audio::backend {
namespace {

// Opens `path` (UTF-8) for reading.
SNDFILE* open_sndfile(const std::string& path, SF_INFO* info)
{
#ifdef _WIN32
    return sf_wchar_open(velmora::path_from_utf8(path).c_str(), SFM_READ, info);
#else
    return sf_open(path.c_str(), SFM_READ, info);
#endif
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

class SndfileDecoder final : public TrackDecoder {
public:
    SndfileDecoder(Sndfile file, const SF_INFO& info)
        : TrackDecoder(info.channels, info.samplerate, info.frames),
          file_(std::move(file))
    {
    }

protected:
    std::int64_t readFrames(float* out, std::int64_t count) override
    {
        const sf_count_t got = sf_readf_float(file_.get(), out, count);
        if (got == 0 && sf_error(file_.get()) != SF_ERR_NO_ERROR) {
            return -1;
        }
        return got;
    }

    bool seekToStart() override { return sf_seek(file_.get(), 0, SEEK_SET) == 0; }

private:
    Sndfile file_;
};

// The most frames one byte of a file can stand for. FLAC: a frame of up
// to 65535 samples takes at least 10 bytes. Ogg: a Vorbis packet of a byte
// or two ends a block of up to 4096 samples (Opus: up to 2880 per byte).
// Everything else libsndfile reads stores some bits for every sample.
std::int64_t maxFramesPerByte(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
        return 65535 / 10;
    case SF_FORMAT_OGG:
        return 4096;
    default:
        return 64;
    }
}

// The frames that can really be read from `file`, counted by decoding it
// to its end; negative when it cannot be decoded.
std::int64_t countFrames(SNDFILE* file, int channels)
{
    constexpr sf_count_t kChunkFrames = 4096;
    std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames * channels));
    std::int64_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, buffer.data(), kChunkFrames);
        if (got <= 0) {
            return sf_error(file) == SF_ERR_NO_ERROR ? frames : -1;
        }
        frames += got;
    }
}

// libsndfile's words for why it could not open a file, where they are
// about the content: for other failures its text can blame the file's
// existence after a successful open.
std::string openFailureText()
{
    const int code = sf_error(nullptr);
    if (code == SF_ERR_UNRECOGNISED_FORMAT || code == SF_ERR_MALFORMED_FILE || code == SF_ERR_UNSUPPORTED_ENCODING) {
        return std::string(": ") + sf_strerror(nullptr);
    }
    return "";
}

}  // namespace

DecoderOpening openSndfileDecoder(const std::string& path, std::int64_t fileBytes)
{
    SF_INFO info{};
    Sndfile file(open_sndfile(path, &info));
    if (!file) {
        return openingFailure(kFileFormat, "not an audio file that can be read" + openFailureText());
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // libsndfile's own MPEG support guesses the length of files without
        // a Xing frame; the MPEG decoder knows it exactly.
        file.reset();
        return openMpegDecoder(path, false, fileBytes);
    }
    if (info.frames == 0) {
        return openingFailure(kNoAudio, "the file holds no audio frames");
    }
    if (const std::string reason = unplayableFormat(info.channels, info.samplerate); !reason.empty()) {
        return openingFailure(kFileFormat, reason);
    }
    if (info.frames < 0 || info.frames == std::numeric_limits<sf_count_t>::max() ||
        info.frames / maxFramesPerByte(info.format) > fileBytes) {
        // A length the file cannot hold: count what is really there, then
        // start afresh.
        const std::int64_t frames = countFrames(file.get(), info.channels);
        if (frames < 0) {
            return openingFailure(kDecode, "the file states an impossible length and cannot be decoded to its end");
        }
        if (frames == 0) {
            return openingFailure(kNoAudio, "the file holds no audio frames");
        }
        file.reset(open_sndfile(path, &info));
        if (!file) {
            return openingFailure(kFileOpen, "the file cannot be opened again after counting its frames");
        }
        info.frames = frames;
    }
    // Integer data arrives scaled to [-1, 1]; float data as it is stored.
    DecoderOpening opening;
    opening.decoder = std::make_unique<SndfileDecoder>(std::move(file), info);
    return opening;
}

}  // namespace velmora::audio::backend
