// libFuzzer target: any bytes as an audio file, opened and decoded the way
// the console's audio output does it (content probe, libsndfile or
// libmpg123, conversion to the output's format in pieces). Crashes,
// sanitizer reports and broken promises of the decoders all stop the run.

#include "audio/audio_library.h"
#include "audio/backend/track_conversion.h"
#include "audio/backend/track_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

using namespace velmora::audio;

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
// Enough of every input to reach its decoding; more only makes runs slow.
constexpr std::int64_t kMaxOutputFrames = 10 * kOutputRate;
// No format stands for more frames per byte than this (FLAC's 6553 and
// Ogg's 4096 are the most).
constexpr std::int64_t kMaxFramesPerByte = 8192;

void check(bool promise, const char* what)
{
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// The decoders open files by name: every input goes into one file of a
// folder of this process's own, removed when the run ends.
std::string& inputFolder()
{
    static std::string folder;
    return folder;
}

const std::string& inputPath()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "audio-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder");
        inputFolder() = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(inputFolder(), ignored);
        });
        return pattern + "/input";
    }();
    return path;
}

void writeInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    check(file != nullptr, "the input file can be written");
    check(size == 0 || std::fwrite(data, 1, size, file) == size, "the input file is written whole");
    std::fclose(file);
}

void checkFailure(const backend::DecoderOpening& opening)
{
    check(opening.error >= kFileOpen && opening.error <= kResources, "a failure has a file error code");
    check(!opening.message.empty(), "a failure says why");
    check(opening.message.find("No error") == std::string::npos, "a failure never says \"No error\"");
}

void decode(std::unique_ptr<backend::TrackDecoder> decoder, std::size_t size)
{
    check(decoder->channels() >= 1 && decoder->channels() <= backend::kMaxChannels, "a playable channel count");
    check(decoder->sampleRate() >= backend::kMinSampleRate && decoder->sampleRate() <= backend::kMaxSampleRate,
          "a playable rate");
    check(decoder->frames() > 0, "an opened file holds frames");
    check(decoder->frames() / kMaxFramesPerByte <= static_cast<std::int64_t>(size), "a length the file can hold");

    std::string reason;
    const auto conversion = backend::TrackConversion::create(std::move(decoder), kOutputRate, kOutputChannels, reason);
    check(conversion != nullptr, "every opened file converts");
    std::vector<float> piece;
    std::int64_t total = 0;
    for (bool more = true; more && total < kMaxOutputFrames;) {
        piece.clear();
        more = conversion->nextPiece(piece);
        const auto frames = static_cast<std::int64_t>(piece.size() / kOutputChannels);
        check(frames <= conversion->maxPieceFrames(), "pieces stay within their bound");
        total += frames;
    }
    check(total <= conversion->outputFramesTotal(), "no more output than the stated length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeInput(data, size);
    backend::DecoderOpening opening = backend::openTrackDecoder(inputPath());
    if (!opening.decoder) {
        checkFailure(opening);
        return 0;
    }
    decode(std::move(opening.decoder), size);
    return 0;
}
