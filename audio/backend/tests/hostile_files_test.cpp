// Files made to hurt: absurd channel counts and rates, lengths the file
// cannot hold, tags larger than the file. Each is refused with a code and a
// text that say what is wrong, or opened with the length it really has.

#include "audio/backend/sdl_audio_library.h"
#include "audio/backend/track_decoder.h"
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace velmora::audio {
namespace {

using namespace velmora::audio::testing;

constexpr std::int64_t kFrames = 30001;

class HostileFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.init(44100)) << library.errorText(); }
    SdlAudioLibrary library{SdlAudioOptions{.fallBackToDummy = true}};
};

// --- refused --------------------------------------------------------------------

struct RefusedCase {
    std::string name;
    std::function<std::string()> make;
    int expectedCode;
    std::string expectedText;  // a part of the error text
};

std::string wavFile(const std::string& name, int channels, int rate, std::int64_t frames)
{
    return fixtureFile(name, pcmWavBytes(channels, rate, frames));
}

// An ID3v2 tag header that claims the largest size a tag can state, in
// front of `rest`.
std::vector<std::uint8_t> behindHugeId3Tag(const std::vector<std::uint8_t>& rest)
{
    constexpr std::array<std::uint8_t, 10> kTagHeader{'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    // Filled in place: GCC 12 warns falsely at -O3 on a vector grown by insert.
    std::vector<std::uint8_t> bytes(kTagHeader.size() + rest.size());
    std::copy(kTagHeader.begin(), kTagHeader.end(), bytes.begin());
    std::copy(rest.begin(), rest.end(), bytes.begin() + kTagHeader.size());
    return bytes;
}

const std::vector<RefusedCase>& refusedCases()
{
    static const std::vector<RefusedCase> cases{
        // Cut to 8 bits on its way to the converter, 256 became 0 channels
        // (a division by zero) and 257 became 1 (garbage in mono).
        {"Wav256Channels", [] { return wavFile("ch256.wav", 256, 44100, 50); }, kFileFormat, "256 channels"},
        {"Wav257Channels", [] { return wavFile("ch257.wav", 257, 44100, 50); }, kFileFormat, "257 channels"},
        {"Wav9Channels", [] { return wavFile("ch9.wav", 9, 44100, 50); }, kFileFormat, "9 channels"},
        // One sample a second would become 44100 output frames each.
        {"Wav1Hz", [] { return wavFile("rate1.wav", 2, 1, 1000); }, kFileFormat, "1 Hz"},
        {"Wav999Hz", [] { return wavFile("rate999.wav", 1, 999, 1000); }, kFileFormat, "999 Hz"},
        {"Wav768001Hz", [] { return wavFile("rate768001.wav", 1, 768001, 1000); }, kFileFormat, "768001 Hz"},
        {"Id3TagLargerThanTheFile",
         [] { return fixtureFile("huge_tag.mp3", behindHugeId3Tag(pcmWavBytes(1, 44100, 100))); }, kFileFormat,
         "ID3 tag"},
    };
    return cases;
}

class Refused : public HostileFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, WithItsCodeAndATrueText)
{
    const RefusedCase& c = GetParam();
    EXPECT_EQ(library.createStream(c.make()), 0u);
    EXPECT_EQ(library.errorCode(), c.expectedCode) << library.errorText();
    EXPECT_NE(library.errorText().find(c.expectedText), std::string::npos) << library.errorText();
    EXPECT_EQ(library.errorText().find("does not exist"), std::string::npos) << library.errorText();
    EXPECT_EQ(library.errorText().find("No error"), std::string::npos) << library.errorText();
}

INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return info.param.name; });

// The edges of what is accepted.
TEST_F(HostileFile, EightChannelsAndTheRatesAtTheEdgesPlay)
{
    for (const auto& [channels, rate] : std::vector<std::pair<int, int>>{{8, 44100}, {1, 1000}, {2, 768000}}) {
        const std::string name = "edge_" + std::to_string(channels) + "_" + std::to_string(rate) + ".wav";
        const auto stream = library.createStream(wavFile(name, channels, rate, 2000));
        ASSERT_NE(stream, 0u) << name << ": " << library.errorText();
        EXPECT_EQ(library.lengthSeconds(stream), 2000.0 / rate) << name;
    }
}

// --- lengths the file cannot hold ---------------------------------------------

// Overwrites `patch.size()` bytes of the file at `offset`.
std::string patchedCopy(const std::string& source, const std::string& name, std::size_t offset,
                        const std::vector<std::uint8_t>& patch)
{
    auto bytes = readBytes(source);
    if (source.empty() || offset + patch.size() > bytes.size()) {
        return "";
    }
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return fixtureFile(name, bytes);
}

// A FLAC file whose STREAMINFO claims 2^36 - 1 samples, the most it can.
std::string flacClaimingTheMostSamples()
{
    const std::string flac = soxMade(toneWav(kFrames, 44100, 1), "tone.flac");
    // "fLaC", the block header, 10 bytes of block and frame sizes, then 20
    // bits of rate, 3 of channels, 5 of sample size and 36 of total.
    auto bytes = readBytes(flac);
    if (bytes.size() < 26) {
        return "";
    }
    const std::uint8_t withTopBits = static_cast<std::uint8_t>(bytes[21] | 0x0F);
    return patchedCopy(flac, "huge_total.flac", 21, {withTopBits, 0xFF, 0xFF, 0xFF, 0xFF});
}

// A WAV whose data chunk claims nearly 4 GB.
std::string wavClaimingFourGigabytes()
{
    auto bytes = pcmWavBytes(2, 44100, kFrames);
    for (const std::size_t sizeField : {std::size_t{4}, std::size_t{40}}) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(sizeField),
                  bytes.begin() + static_cast<std::ptrdiff_t>(sizeField) + 4, 0xFF);
    }
    bytes[40] = 0xF0;  // a whole number of frames
    return fixtureFile("huge_data.wav", bytes);
}

// A constant-rate MP3 whose Info frame claims `frameCount` frames.
std::string mp3ClaimingFrames(std::uint32_t frameCount)
{
    const std::string mp3 = toolMade(toneWav(kFrames, 44100, 2), "cbr.mp3", "lame --quiet -b 128 {in} {out}");
    const auto bytes = readBytes(mp3);
    const char* info = "Info";
    const auto at = std::search(bytes.begin(), bytes.end(), info, info + 4);
    if (at == bytes.end()) {
        return "";
    }
    const auto countAt = static_cast<std::size_t>(at - bytes.begin()) + 8;
    return patchedCopy(mp3, "count_" + std::to_string(frameCount) + ".mp3", countAt,
                       {static_cast<std::uint8_t>(frameCount >> 24), static_cast<std::uint8_t>(frameCount >> 16),
                        static_cast<std::uint8_t>(frameCount >> 8), static_cast<std::uint8_t>(frameCount)});
}

struct ClaimCase {
    std::string name;
    std::function<std::string()> make;
};

class UnbelievableLength : public HostileFile, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(UnbelievableLength, GivesWayToTheLengthTheFileHolds)
{
    const ClaimCase& c = GetParam();
    const std::string path = c.make();
    ASSERT_FALSE(path.empty()) << "could not make the " << c.name << " file";

    const auto stream = library.createStream(path);
    ASSERT_NE(stream, 0u) << library.errorText();
    // The source's frames, or for MPEG whole frames with the encoder's
    // delay and padding when the frame count that would trim them is a lie.
    const double length = library.lengthSeconds(stream);
    EXPECT_GE(length, static_cast<double>(kFrames) / 44100.0);
    EXPECT_LE(length, static_cast<double>(kFrames + 2 * 1152) / 44100.0);

    // And exactly what decoding the file yields.
    const backend::DecoderOpening opening = backend::openTrackDecoder(path);
    ASSERT_TRUE(opening.decoder) << opening.message;
    std::vector<float> buffer(4096 * static_cast<std::size_t>(opening.decoder->channels()));
    std::int64_t decoded = 0;
    for (std::int64_t got = 1; got > 0; decoded += got) {
        got = std::max<std::int64_t>(opening.decoder->read(buffer.data(), 4096), 0);
    }
    EXPECT_EQ(decoded, opening.decoder->frames());
}

INSTANTIATE_TEST_SUITE_P(Files, UnbelievableLength,
                         ::testing::Values(ClaimCase{"WavDataOf4Gigabytes", wavClaimingFourGigabytes},
                                           ClaimCase{"FlacTotalOf2To36", flacClaimingTheMostSamples},
                                           ClaimCase{"Mp3FrameCountAllOnes",
                                                     [] { return mp3ClaimingFrames(0xFFFFFFFF); }},
                                           ClaimCase{"Mp3FrameCountOne", [] { return mp3ClaimingFrames(1); }}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::audio
