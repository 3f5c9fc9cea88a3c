// The editor's own listening, on SDL's dummy output.

#include "audio/backend/tests/audio_fixtures.h"
#include "waveform/track_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmora::waveform {
namespace {

// The preview plays in real time on its own output: waiting for what it
// plays is waiting for a device, not a timing measurement.
template <typename Done>
bool wait_until(Done done)
{
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TrackPreview, PlaysAStretchFromItsStartAndEndsAtItsEnd)
{
    const std::string wav = audio::testing::toneWav(44100 * 4, 44100, 2);
    TrackPreview preview;
    EXPECT_FALSE(preview.position());
    preview.play(wav, 2.5, 3.0);
    const std::optional<double> first = preview.position();
    ASSERT_TRUE(first);
    EXPECT_GE(*first, 2.5);
    EXPECT_TRUE(wait_until([&] { return preview.position().value_or(0) > 2.6; })) << preview.error();
    EXPECT_TRUE(wait_until([&] { return !preview.position(); }));
    EXPECT_EQ(preview.error(), "");
}

TEST(TrackPreview, StopsAndTellsWhatCannotPlay)
{
    const std::string wav = audio::testing::toneWav(44100 * 4, 44100, 1);
    TrackPreview preview;
    preview.play(wav, 0.0);
    preview.stop();
    EXPECT_FALSE(preview.position());
    preview.play("/no/such/track.wav", 1.0);
    EXPECT_TRUE(wait_until([&] { return !preview.position(); }));
    EXPECT_NE(preview.error(), "");
}

}  // namespace
}  // namespace velmora::waveform
