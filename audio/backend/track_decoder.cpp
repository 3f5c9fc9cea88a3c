#include "audio/backend/track_decoder.h"

#include "audio/audio_library.h"
#include "audio/backend/mpeg_probe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velmora::audio::backend {
namespace {

DecoderOpening failure(int code, const std::string& message) {
    DecoderOpening opening;
    opening.error = code;
    opening.message = message;
    return opening;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads up to `count` bytes at `offset`; false on a read error.
bool readAt(std::FILE* file, long offset, std::size_t count, std::vector<std::uint8_t>& bytes) {
    bytes.resize(count);
    if (std::fseek(file, offset, SEEK_SET) != 0) {
        bytes.clear();
        return true;  // past the end: nothing there
    }
    const std::size_t got = std::fread(bytes.data(), 1, count, file);
    bytes.resize(got);
    return std::ferror(file) == 0;
}

}  // namespace

DecoderOpening openTrackDecoder(const std::string& path) {
    if (path.empty()) {
        return failure(kFileOpen, "no file name given");
    }
    // On Linux the UTF-8 name is the file's name as it is: no conversion.
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return failure(kFileOpen, std::string("cannot open the file: ") + std::strerror(errno));
    }

    std::vector<std::uint8_t> head;
    if (!readAt(file.get(), 0, kProbeBytes, head)) {
        return failure(kFileOpen, std::string("cannot read the file: ") + std::strerror(errno));
    }
    const std::size_t tagSize = id3v2TagSize(head);
    if (tagSize > 0 && !readAt(file.get(), static_cast<long>(tagSize), kProbeBytes, head)) {
        return failure(kFileOpen, std::string("cannot read the file: ") + std::strerror(errno));
    }
    file.reset();

    const ContentProbe probe = probeContent(head, tagSize > 0, head.size() < kProbeBytes);
    switch (probe.kind) {
    case ContentKind::Empty:
        return failure(kNoAudio, "the file is empty");
    case ContentKind::Mpeg:
        return openMpegDecoder(path, probe.hasLengthTag);
    case ContentKind::Other:
        break;
    }
    return openSndfileDecoder(path);
}

}  // namespace velmora::audio::backend
