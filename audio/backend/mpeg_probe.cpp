#include "audio/backend/mpeg_probe.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora::audio::backend {
namespace {

// Bit rates in kbit/s by bitrate index; index 0 (free format) has no fixed
// frame length and is not accepted, index 15 is invalid.
constexpr std::array<std::array<int, 15>, 3> kMpeg1Bitrates{{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
}};
constexpr std::array<std::array<int, 15>, 3> kMpeg2Bitrates{{
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layer II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layer III
}};
constexpr std::array<int, 3> kMpeg1Rates{44100, 48000, 32000};

// How far past the start (or past an ID3v2 tag) frames may begin: encoders
// and taggers sometimes leave a little junk or padding in front of them.
constexpr std::size_t kMaxLeadingJunk = 4096;
// A run of this many consistent frames marks a file as MPEG audio.
constexpr int kFramesToConfirm = 3;

bool startsWith(std::span<const std::uint8_t> bytes, const char* magic)
{
    const std::size_t length = std::strlen(magic);
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

// Containers that libsndfile reads; MPEG sync patterns inside them mean
// nothing.
bool startsWithContainerMagic(std::span<const std::uint8_t> bytes)
{
    for (const char* magic : {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS", "caff", ".snd", "wvpk"}) {
        if (startsWith(bytes, magic)) {
            return true;
        }
    }
    return false;
}

bool sameStream(const MpegFrameHeader& a, const MpegFrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// True when frames follow each other from `offset` on: kFramesToConfirm of
// them, or fewer that end exactly where the file ends.
bool frameChainAt(std::span<const std::uint8_t> head, std::size_t offset, bool reachesEnd)
{
    const auto first = parseMpegFrameHeader(head.subspan(offset));
    if (!first) {
        return false;
    }
    std::size_t position = offset;
    for (int count = 0; count < kFramesToConfirm; ++count) {
        const auto header = parseMpegFrameHeader(head.subspan(position));
        if (!header || !sameStream(*header, *first)) {
            return false;
        }
        position += header->frameBytes;
        if (position >= head.size()) {
            return reachesEnd && position == head.size() && count >= 1;
        }
    }
    return true;
}

// A Xing ("Xing" for variable, "Info" for constant bit rate) frame sits in
// place of the first frame's audio data, right after the side information;
// its flags say whether it holds the frame count.
bool hasXingFrameCount(std::span<const std::uint8_t> frame, const MpegFrameHeader& header)
{
    if (header.layer != 3) {
        return false;
    }
    const bool mpeg1 = header.version == 10;
    const std::size_t sideInfo = header.channels == 1 ? (mpeg1 ? 17 : 9) : (mpeg1 ? 32 : 17);
    const std::size_t tag = 4 + (header.hasCrc ? 2 : 0) + sideInfo;
    if (frame.size() < tag + 12 || tag + 12 > header.frameBytes) {
        return false;
    }
    const auto body = frame.subspan(tag);
    if (!startsWith(body, "Xing") && !startsWith(body, "Info")) {
        return false;
    }
    const bool framesFlag = (body[7] & 0x01) != 0;
    const std::uint32_t frameCount = (std::uint32_t{body[8]} << 24) | (std::uint32_t{body[9]} << 16) |
                                     (std::uint32_t{body[10]} << 8) | std::uint32_t{body[11]};
    return framesFlag && frameCount > 0;
}

}  // namespace

std::optional<MpegFrameHeader> parseMpegFrameHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int versionBits = (bytes[1] >> 3) & 0x03;
    const int layerBits = (bytes[1] >> 1) & 0x03;
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 0x03;
    const int padding = (bytes[2] >> 1) & 0x01;
    const int mode = bytes[3] >> 6;
    const int emphasis = bytes[3] & 0x03;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
        emphasis == 2) {
        return std::nullopt;
    }

    MpegFrameHeader header;
    header.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    header.layer = 4 - layerBits;
    header.hasCrc = (bytes[1] & 0x01) == 0;
    header.channels = mode == 3 ? 1 : 2;
    const auto& bitrates = header.version == 10 ? kMpeg1Bitrates : kMpeg2Bitrates;
    header.bitrateKbps = bitrates[static_cast<std::size_t>(header.layer - 1)][static_cast<std::size_t>(bitrateIndex)];
    const int divisor = header.version == 10 ? 1 : header.version == 20 ? 2 : 4;
    header.sampleRate = kMpeg1Rates[static_cast<std::size_t>(rateIndex)] / divisor;

    const long bitsPerSecond = header.bitrateKbps * 1000L;
    if (header.layer == 1) {
        header.frameBytes = static_cast<std::size_t>((12 * bitsPerSecond / header.sampleRate + padding) * 4);
    } else {
        // MPEG-2 and 2.5 layer III frames hold half as many samples.
        const long factor = (header.layer == 3 && header.version != 10) ? 72 : 144;
        header.frameBytes = static_cast<std::size_t>(factor * bitsPerSecond / header.sampleRate + padding);
    }
    return header;
}

std::size_t id3v2TagSize(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 10 || !startsWith(bytes, "ID3") || bytes[3] == 0xFF || bytes[4] == 0xFF) {
        return 0;
    }
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (bytes[static_cast<std::size_t>(i)] & 0x80) {
            return 0;  // not a synch-safe size: not a tag
        }
        size = (size << 7) | bytes[static_cast<std::size_t>(i)];
    }
    const bool hasFooter = (bytes[5] & 0x10) != 0;
    return 10 + size + (hasFooter ? 10 : 0);
}

ContentProbe probeContent(std::span<const std::uint8_t> head, bool afterId3Tag, bool reachesEnd)
{
    ContentProbe probe;
    if (head.empty() && !afterId3Tag) {
        probe.kind = ContentKind::Empty;
        return probe;
    }
    if (startsWithContainerMagic(head)) {
        return probe;
    }
    const std::size_t lastStart = std::min(head.size(), kMaxLeadingJunk);
    for (std::size_t offset = 0; offset < lastStart; ++offset) {
        if (frameChainAt(head, offset, reachesEnd)) {
            probe.kind = ContentKind::Mpeg;
            probe.hasLengthTag = hasXingFrameCount(head.subspan(offset), *parseMpegFrameHeader(head.subspan(offset)));
            return probe;
        }
    }
    return probe;
}

}  // namespace velmora::audio::backend
