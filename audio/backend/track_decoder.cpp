#include "audio/backend/track_decoder.h"

#include "audio/audio_library.h"
#include "audio/backend/mpeg_probe.h"
#include "core/utf8_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velmora::audio::backend {
namespace {

// Reads up to `count` bytes at `offset`; false on a read error.
bool readAt(std::FILE* file, long offset, std::size_t count, std::vector<std::uint8_t>& bytes)
{
    bytes.resize(count);
    if (std::fseek(file, offset, SEEK_SET) != 0) {
        bytes.clear();
        return true;  // past the end: nothing there
    }
    const std::size_t got = std::fread(bytes.data(), 1, count, file);
    bytes.resize(got);
    return std::ferror(file) == 0;
}

// The file's size in bytes; -1 when it cannot be told.
std::int64_t fileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    return std::ftell(file);
}

}  // namespace

std::int64_t TrackDecoder::read(float* out, std::int64_t count)
{
    const std::int64_t got = readFrames(out, std::min(count, frames_ - delivered_));
    delivered_ += std::max<std::int64_t>(got, 0);
    return got;
}

bool TrackDecoder::rewind()
{
    if (!seekToStart()) {
        return false;
    }
    delivered_ = 0;
    return true;
}

DecoderOpening openingFailure(int code, const std::string& message)
{
    DecoderOpening opening;
    opening.error = code;
    opening.message = message;
    return opening;
}

std::string unplayableFormat(long channels, long rate)
{
    if (channels < 1 || channels > kMaxChannels) {
        return "the file has " + std::to_string(channels) + " channels; at most " + std::to_string(kMaxChannels) +
               " can be played";
    }
    if (rate < kMinSampleRate || rate > kMaxSampleRate) {
        return "the file's sample rate of " + std::to_string(rate) + " Hz is outside " +
               std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz";
    }
    return "";
}

DecoderOpening openTrackDecoder(const std::string& path)
{
    if (path.empty()) {
        return openingFailure(kFileOpen, "no file name given");
    }
    File file(open_utf8_file(path, "rb"));
    if (!file) {
        return openingFailure(kFileOpen, std::string("cannot open the file: ") + std::strerror(errno));
    }

    std::vector<std::uint8_t> head;
    if (!readAt(file.get(), 0, kProbeBytes, head)) {
        return openingFailure(kFileOpen, std::string("cannot read the file: ") + std::strerror(errno));
    }
    const std::int64_t fileBytes = fileSize(file.get());
    if (fileBytes < 0) {
        return openingFailure(kFileOpen, std::string("cannot tell the file's size: ") + std::strerror(errno));
    }
    const std::size_t tagSize = id3v2TagSize(head);
    if (tagSize > static_cast<std::uint64_t>(fileBytes)) {
        return openingFailure(kFileFormat, "the ID3 tag at the file's start claims " + std::to_string(tagSize) +
                                               " bytes, more than the whole file's " + std::to_string(fileBytes));
    }
    if (tagSize > 0 && tagSize == static_cast<std::uint64_t>(fileBytes)) {
        return openingFailure(kNoAudio, "the file holds an ID3 tag and nothing else");
    }
    if (tagSize > 0 && !readAt(file.get(), static_cast<long>(tagSize), kProbeBytes, head)) {
        return openingFailure(kFileOpen, std::string("cannot read the file: ") + std::strerror(errno));
    }
    file.reset();

    const ContentProbe probe = probeContent(head, tagSize > 0, head.size() < kProbeBytes);
    switch (probe.kind) {
    case ContentKind::Empty:
        return openingFailure(kNoAudio, "the file is empty");
    case ContentKind::Mpeg:
        return openMpegDecoder(path, probe.hasLengthTag, fileBytes);
    case ContentKind::Other:
        break;
    }
    return openSndfileDecoder(path, fileBytes);
}

}  // namespace velmora::audio::backend
