// Recognising MPEG audio by content, and telling files whose first frame
// holds a frame count from those whose length must be scanned.

#include "audio/backend/mpeg_probe.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace velmora::audio::backend {
namespace {

// Feeds hand-built byte sequences to the header parser, the ID3v2 size reader and the content
// probe, and checks what each one reports. The header and tag tests pass a few literal bytes,
// while the probe test needs whole streams, which layer3Stream builds and xingBody can furnish
// with a frame-count tag. The tests share no state, so they can run in any order.
struct HeaderCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The MPEG version times ten, so that 2.5 fits an int as 25.
    int version;
    int layer;
    int bitrateKbps;
    int sampleRate;
    int channels;
    std::size_t frameBytes;
};

TEST(MpegFrameHeader, DecodesEveryLayerAndVersion)
{
    const std::vector<HeaderCase> cases{
        {"MPEG-1 layer III", {0xFF, 0xFB, 0x90, 0x64}, 10, 3, 128, 44100, 2, 417},
        {"MPEG-1 layer III padded", {0xFF, 0xFB, 0x92, 0x64}, 10, 3, 128, 44100, 2, 418},
        {"MPEG-2 layer III mono", {0xFF, 0xF3, 0x40, 0xC4}, 20, 3, 32, 22050, 1, 104},
        {"MPEG-2.5 layer III", {0xFF, 0xE3, 0x88, 0x44}, 25, 3, 64, 8000, 2, 576},
        {"MPEG-1 layer II", {0xFF, 0xFD, 0xC4, 0x04}, 10, 2, 256, 48000, 2, 768},
        {"MPEG-1 layer I mono", {0xFF, 0xFF, 0x44, 0xC0}, 10, 1, 128, 48000, 1, 128},
        {"MPEG-1 layer I padded", {0xFF, 0xFF, 0x82, 0x00}, 10, 1, 256, 44100, 2, 4 * (12 * 256000 / 44100 + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = parseMpegFrameHeader(c.bytes);
        // Must stop the test here, because the checks below dereference the optional.
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->version, c.version);
        EXPECT_EQ(header->layer, c.layer);
        EXPECT_EQ(header->bitrateKbps, c.bitrateKbps);
        EXPECT_EQ(header->sampleRate, c.sampleRate);
        EXPECT_EQ(header->channels, c.channels);
        EXPECT_EQ(header->frameBytes, c.frameBytes);
    }
}

TEST(MpegFrameHeader, RefusesWhatIsNoFrameOfKnownLength)
{
    // Each four-byte case spoils one field of the valid header FF FB 90 64, so a refusal can be
    // traced to that field alone.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases{
        {"too short", {0xFF, 0xFB, 0x90}},
        {"no sync", {0xFF, 0x7B, 0x90, 0x64}},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x64}},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x64}},
        {"free format", {0xFF, 0xFB, 0x00, 0x64}},
        {"bad bit rate", {0xFF, 0xFB, 0xF0, 0x64}},
        {"reserved rate", {0xFF, 0xFB, 0x9C, 0x64}},
        {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x66}},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(parseMpegFrameHeader(bytes).has_value()) << name;
    }
}

TEST(Id3v2Tag, SizeIncludesHeaderAndFooter)
{
    // Each size byte carries seven bits, so 2, 1 means 2 * 128 + 1 = 257. Flag 0x10 announces a
    // footer, which adds ten bytes to the ten of the header.
    EXPECT_EQ(id3v2TagSize(std::vector<std::uint8_t>{'I', 'D', '3', 4, 0, 0x00, 0, 0, 2, 1}), 10u + 257u);
    EXPECT_EQ(id3v2TagSize(std::vector<std::uint8_t>{'I', 'D', '3', 4, 0, 0x10, 0, 0, 2, 1}), 20u + 257u);
    EXPECT_EQ(id3v2TagSize(std::vector<std::uint8_t>{'I', 'D', '3', 4, 0, 0x00, 0, 0, 0x82, 1}), 0u)
        << "not synch-safe";
    EXPECT_EQ(id3v2TagSize(std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0}), 0u);
}

// Three frames of silence-sized layer III data with the given first frame
// body: 417 bytes each at 128 kbit/s, 44100 Hz, stereo.
std::vector<std::uint8_t> layer3Stream(const std::vector<std::uint8_t>& firstBody = {})
{
    std::vector<std::uint8_t> bytes;
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<std::uint8_t> frameBytes(417, 0);
        frameBytes[0] = 0xFF;
        frameBytes[1] = 0xFB;
        frameBytes[2] = 0x90;
        frameBytes[3] = 0x64;
        if (frame == 0) {
            // The body goes in behind the header and must not exceed 413 bytes, as the copy checks
            // no bounds. An empty body leaves the frame all zeros, hence without a tag.
            std::copy(firstBody.begin(), firstBody.end(), frameBytes.begin() + 4);
        }
        bytes.insert(bytes.end(), frameBytes.begin(), frameBytes.end());
    }
    return bytes;
}

// The Xing frame body: 32 bytes of side information, then the tag.
std::vector<std::uint8_t> xingBody(const char* id, std::uint8_t flags, std::uint32_t frames)
{
    // Filled in place: growing the vector step by step trips a false
    // -Warray-bounds of GCC 12 at -O2.
    std::vector<std::uint8_t> body(32 + 12, 0);
    std::copy(id, id + 4, body.begin() + 32);
    // The low byte of the four-byte big-endian flags field. Bit 0 says that a frame count follows.
    body[39] = flags;
    // Most significant byte first: 4000 is stored as 00 00 0F A0.
    for (int i = 0; i < 4; ++i)
        body[40 + i] = static_cast<std::uint8_t>(frames >> (24 - 8 * i));
    return body;
}

TEST(ContentProbe, FindsMpegFramesAndTheirFrameCount)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool afterId3;
        ContentKind kind;
        bool hasLengthTag;
    };
    // The filler holds no 0xFF, so no sync can begin inside it and the first header is found at
    // offset 300.
    std::vector<std::uint8_t> junkFirst(300, 0x11);
    const auto plain = layer3Stream();
    junkFirst.insert(junkFirst.end(), plain.begin(), plain.end());
    const std::vector<Case> cases{
        {"frames without tag", layer3Stream(), false, ContentKind::Mpeg, false},
        {"Xing frame with count", layer3Stream(xingBody("Xing", 0x0F, 4000)), false, ContentKind::Mpeg, true},
        {"Info frame with count", layer3Stream(xingBody("Info", 0x01, 12)), false, ContentKind::Mpeg, true},
        {"Xing frame without count", layer3Stream(xingBody("Xing", 0x0E, 4000)), false, ContentKind::Mpeg, false},
        {"junk before the frames", junkFirst, false, ContentKind::Mpeg, false},
        {"one lone header", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}, false, ContentKind::Other, false},
        {"a WAV header", {'R', 'I', 'F', 'F', 0xFF, 0xFB, 0x90, 0x64}, false, ContentKind::Other, false},
        {"FLAC after an ID3 tag", {'f', 'L', 'a', 'C', 0, 0, 0, 0}, true, ContentKind::Other, false},
        {"nothing at all", {}, false, ContentKind::Empty, false},
    };
    for (const auto& c : cases) {
        const ContentProbe probe = probeContent(c.bytes, c.afterId3, true);
        EXPECT_EQ(probe.kind, c.kind) << c.name;
        EXPECT_EQ(probe.hasLengthTag, c.hasLengthTag) << c.name;
    }
}

TEST(ContentProbe, RandomBytesAreNotMpeg)
{
    // A fixed seed gives the same bytes on every run, so a failing round can be repeated. Eleven
    // set sync bits turn up by chance about once in 2048 positions.
    std::mt19937 random(20240611);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::uint8_t> bytes(kProbeBytes);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        EXPECT_EQ(probeContent(bytes, false, false).kind, ContentKind::Other) << "round " << round;
    }
}

}  // namespace
}  // namespace velmora::audio::backend
