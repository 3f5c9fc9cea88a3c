// Tracks named with letters beyond ASCII, as a museum's tracks often are
// ("Tône", "Übersicht"): every decoder opens them by their real name and
// plays them to their exact length. The files are made when the tests are
// built, so that this also runs where no audio tools are at hand.
#include "audio/backend/track_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::audio::backend {
namespace {

struct NamedTrack {
    const char* file;     // UTF-8, in the fixture folder
    std::int64_t frames;  // what the decoder must deliver
};

// 4410 frames of a 44.1 kHz tone; the MP3 is 20 frames of 1152 samples
// with its encoder's delay and padding stated, so its exact length is known.
const NamedTrack kTracks[] = {
    {"t\xC3\xB4ne.wav", 4410},
    {"t\xC3\xB4ne.flac", 4410},
    {"\xC3\x9C"
     "bersicht.ogg",
     4410},
    {"t\xC3\xB4ne.mp3", 4410},
};

TEST(TrackNames, EveryDecoderOpensANameBeyondAsciiAndPlaysItToItsEnd)
{
    for (const NamedTrack& track : kTracks) {
        SCOPED_TRACE(track.file);
        const std::string path = std::string(VELMORA_NAMED_TRACKS) + "/" + track.file;
        DecoderOpening opening = openTrackDecoder(path);
        ASSERT_NE(opening.decoder, nullptr) << opening.message;
        EXPECT_EQ(opening.decoder->frames(), track.frames);
        std::vector<float> buffer(4096 * static_cast<std::size_t>(opening.decoder->channels()));
        std::int64_t read = 0;
        for (std::int64_t got; (got = opening.decoder->read(buffer.data(), 4096)) > 0;)
            read += got;
        EXPECT_EQ(read, track.frames);
    }
}

TEST(TrackNames, AMissingFileWithSuchANameIsAnOpeningFailure)
{
    const std::string path = std::string(VELMORA_NAMED_TRACKS) + "/n\xC3\xA9"
                                                                 "ant.wav";
    const DecoderOpening opening = openTrackDecoder(path);
    EXPECT_EQ(opening.decoder, nullptr);
    EXPECT_EQ(opening.error, 3);
}

}  // namespace
}  // namespace velmora::audio::backend
