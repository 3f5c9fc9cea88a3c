#pragma once
// Recognises MPEG audio (layers I, II, III) by its content: an ID3v2 tag
// followed by frames, or a chain of consistent frame headers near the start.
// It also finds out whether the first frame is a Xing/Info frame that holds
// the stream's frame count: without one the exact length of a variable-rate
// file is only known after scanning all frame headers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora::audio::backend {

struct MpegFrameHeader {
    int version = 0;  // 10 for MPEG-1, 20 for MPEG-2, 25 for MPEG-2.5
    int layer = 0;    // 1, 2 or 3
    int bitrateKbps = 0;
    int sampleRate = 0;
    int channels = 0;
    bool hasCrc = false;
    std::size_t frameBytes = 0;
};

// Decodes the four header bytes at the start of `bytes`; nothing when they
// are not the header of a frame that has a fixed length.
std::optional<MpegFrameHeader> parseMpegFrameHeader(std::span<const std::uint8_t> bytes);

enum class ContentKind {
    Empty,  // the file holds no bytes
    Mpeg,   // MPEG audio frames
    Other,  // anything else: left to libsndfile to recognise
};

struct ContentProbe {
    ContentKind kind = ContentKind::Other;
    bool hasLengthTag = false;  // MPEG only: a Xing/Info frame count
};

// The size of the ID3v2 tag at the start of `bytes` (header and footer
// included), 0 when there is none.
std::size_t id3v2TagSize(std::span<const std::uint8_t> bytes);

// Looks at the start of a file's content. `head` holds the bytes that
// follow any ID3v2 tag (`afterId3Tag` says whether there was one), up to
// kProbeBytes of them; `reachesEnd` says that `head` runs to the end of the
// file.
constexpr std::size_t kProbeBytes = 64 * 1024;
ContentProbe probeContent(std::span<const std::uint8_t> head, bool afterId3Tag, bool reachesEnd);

}  // namespace velmora::audio::backend
