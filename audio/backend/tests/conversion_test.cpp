// Converting a track to the output's format a bounded piece at a time, at
// every rate and channel count that is accepted.

#include "audio/backend/track_conversion.h"
#include "memory_decoders.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::audio::backend {
namespace {

using testing::ToneDecoder;

// Divisible by 2 and by 10, so the half second (22050 frames) and the tenth (4410) expected below
// are whole numbers.
constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

struct Format {
    int channels;
    int rate;
};

class Conversion : public ::testing::TestWithParam<Format> {
protected:
    // A negative `available` makes the decoder hold all its `frames`. When creation fails the null
    // pointer is still returned, so each test asserts on it before using it.
    std::unique_ptr<TrackConversion> convert(std::int64_t frames, std::int64_t available = -1)
    {
        std::string reason;
        auto conversion = TrackConversion::create(
            std::make_unique<ToneDecoder>(GetParam().channels, GetParam().rate, frames, available), kOutputRate,
            kOutputChannels, reason);
        EXPECT_TRUE(conversion) << reason;
        return conversion;
    }

    // Runs the conversion to its end; the frames it gave out, and the
    // largest piece.
    static std::pair<std::int64_t, std::int64_t> runToTheEnd(TrackConversion& conversion)
    {
        std::int64_t total = 0;
        std::int64_t largest = 0;
        std::vector<float> piece;
        for (bool more = true; more;) {
            // nextPiece() appends to the vector, so without this each piece would be counted again
            // with the ones before it.
            piece.clear();
            more = conversion.nextPiece(piece);
            // Counted before `more` is looked at: the call that returns false may still have
            // brought the last frames.
            const auto frames = static_cast<std::int64_t>(piece.size()) / kOutputChannels;
            EXPECT_EQ(piece.size() % kOutputChannels, 0u);
            total += frames;
            largest = std::max(largest, frames);
        }
        return {total, largest};
    }
};

TEST_P(Conversion, GivesTheWholeTrackInPiecesOfATenthOfASecondAtMost)
{
    // Three seconds of the source.
    const auto conversion = convert(3 * std::int64_t{GetParam().rate});
    ASSERT_TRUE(conversion);
    EXPECT_EQ(conversion->outputFramesTotal(), 3 * kOutputRate);

    const auto [total, largest] = runToTheEnd(*conversion);
    EXPECT_EQ(total, 3 * kOutputRate) << "every frame, the resampler's tail included";
    EXPECT_LE(largest, conversion->maxPieceFrames());
    EXPECT_LE(conversion->maxPieceFrames(), kOutputRate / 10);
}

TEST_P(Conversion, AFileThatEndsEarlyGivesWhatItHoldsAndNoPadding)
{
    const std::int64_t rate = GetParam().rate;
    // The decoder states three seconds but stops after one. One second at any source rate is 44100
    // output frames, not the 132300 that the stated length would give.
    const auto conversion = convert(3 * rate, rate);
    ASSERT_TRUE(conversion);
    EXPECT_EQ(runToTheEnd(*conversion).first, kOutputRate);
}

TEST_P(Conversion, RewindGivesTheSameTrackAgain)
{
    // The rates in the list below are all even, so this is exactly half a second: 500 frames at
    // 1000 Hz become 22050 at the output.
    const auto conversion = convert(GetParam().rate / 2);
    ASSERT_TRUE(conversion);
    std::vector<float> first;
    conversion->nextPiece(first);
    // Plays the rest, so that the rewind starts from a source that is used up.
    runToTheEnd(*conversion);

    std::string reason;
    ASSERT_TRUE(conversion->rewind(reason)) << reason;
    std::vector<float> again;
    conversion->nextPiece(again);
    EXPECT_EQ(again, first);
    EXPECT_EQ(runToTheEnd(*conversion).first + static_cast<std::int64_t>(again.size()) / kOutputChannels,
              kOutputRate / 2);
}

TEST(ConversionOfAnEndlessTrack, IsRefusedBeforeItsLengthOverflows)
{
    std::string reason;
    const auto conversion = TrackConversion::create(
        std::make_unique<ToneDecoder>(2, 44100, std::numeric_limits<std::int64_t>::max() / 1000), kOutputRate,
        kOutputChannels, reason);
    EXPECT_FALSE(conversion);
    EXPECT_EQ(reason, "the track is too long to be played");
}

TEST(ConversionOfAnUnplayableFormat, IsRefused)
{
    for (const auto& [channels, rate] : std::vector<std::pair<int, int>>{{256, 44100}, {0, 44100}, {2, 0}, {2, 999}}) {
        std::string reason;
        EXPECT_FALSE(TrackConversion::create(std::make_unique<ToneDecoder>(channels, rate, 1000), kOutputRate,
                                             kOutputChannels, reason));
        EXPECT_EQ(reason, unplayableFormat(channels, rate));
        // Two empty texts would also be equal, so the comparison alone does not show that a reason
        // was given.
        EXPECT_FALSE(reason.empty());
    }
}

// Covers rates below, at and above the output's, and one, two and eight source channels.
INSTANTIATE_TEST_SUITE_P(Formats, Conversion,
                         ::testing::Values(Format{1, 1000}, Format{2, 8000}, Format{2, 44100}, Format{8, 48000},
                                           Format{2, 192000}, Format{8, 768000}),
                         [](const auto& info) {
                             return std::to_string(info.param.channels) + "ch" + std::to_string(info.param.rate);
                         });

}  // namespace
}  // namespace velmora::audio::backend
