// Files played to their end through the mixer, buffer by buffer as SDL's
// callback takes them (no device, no real time); then the real output on
// SDL's dummy driver, which consumes audio in real time: those tests wait
// for conditions (boundedly) and assert no durations.

#include "audio/backend/sdl_audio_library.h"
#include "audio/backend/track_conversion.h"
#include "audio/backend/track_decoder.h"
#include "audio/backend/track_mixer.h"
#include "audio_fixtures.h"
#include "core/tests/portable_test_support.h"
#include "memory_decoders.h"
#include "output_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace velmora::audio {
namespace {

using namespace velmora::audio::testing;
using namespace std::chrono_literals;

// --- files through the mixer ------------------------------------------------

constexpr int kOutputRate = 44100;

struct EndCase {
    std::string name;
    std::function<std::string()> make;
    bool complete = true;  // the file holds all the frames its length states
    // Named in the test's output by its name, not its bytes.
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class PlayedToTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PlayedToTheEnd, PositionEqualsLengthExactlyAndStaysThere)
{
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty()) << "could not make the file";
    backend::DecoderOpening opening = backend::openTrackDecoder(path);
    ASSERT_TRUE(opening.decoder) << opening.message;
    backend::TrackMixer mixer(kOutputRate, 2);
    OutputDriver output(mixer);
    std::string reason;
    const auto stream = mixer.add(std::move(opening.decoder), reason);
    ASSERT_NE(stream, 0u) << reason;
    const double length = mixer.lengthSeconds(stream).value_or(-1.0);
    ASSERT_GT(length, 0.0);
    ASSERT_EQ(mixer.play(stream, true, reason), kOk) << reason;

    std::vector<float> heard;
    const auto buffers = static_cast<int>(length * kOutputRate / kBufferFrames) + 2;
    ASSERT_TRUE(output.playToTheEnd(stream, heard, buffers))
        << "position at " << mixer.positionSeconds(stream).value_or(-1.0) << " of " << length;
    EXPECT_FALSE(silentFrom(heard)) << "the track was heard";
    for (int after = 0; after < 3; ++after) {
        EXPECT_TRUE(silentFrom(output.buffer()));
        EXPECT_EQ(mixer.positionSeconds(stream), length);
    }
    if (GetParam().complete) {
        // Every frame reached the output, the converter's tail included.
        EXPECT_EQ(mixer.outputFramesPlayed(stream), std::llround(length * kOutputRate));
    }
}

const std::vector<EndCase>& endCases()
{
    static const std::vector<EndCase> cases{
        // 0.3 s at the output's rate: no resampling.
        {"WavAtOutputRate", [] { return toneWav(13230, 44100, 2); }},
        // Resampled and mixed up to stereo: SDL's converter holds back the
        // tail unless it is pushed out.
        {"WavResampledFromMono48000", [] { return toneWav(14400, 48000, 1); }},
        {"OggResampledFrom22050", [] { return soxMade(toneWav(6615, 22050, 2), "short.ogg"); }},
        {"Mp3", [] { return toolMade(toneWav(13230, 44100, 2), "short.mp3", "lame --quiet -b 128 {in} {out}"); }},
        // A name outside 8-bit text.
        {"Utf8FileName", [] { return toolMade(toneWav(13230, 44100, 2), "Ansage_ÄÖÜ_日本.wav", "cp {in} {out}"); }},
        // The Info frame promises 0.6 s, the file holds half of it: the
        // track ends where its data ends, and then reports its full length.
        {"Mp3CutInHalf",
         [] {
             const std::string whole =
                 toolMade(toneWav(26460, 44100, 2), "whole.mp3", "lame --quiet -b 128 {in} {out}");
             return truncatedCopy(whole, "half.mp3", readBytes(whole).size() / 2);
         },
         false},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, PlayedToTheEnd, ::testing::ValuesIn(endCases()),
                         [](const auto& info) { return info.param.name; });

// --- the real output ------------------------------------------------------------

// Generous: the tracks play for a fraction of a second.
constexpr auto kPatience = 10s;

class Playback : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.init(44100)) << library.errorText(); }

    // Polls until `done` holds or patience runs out; false then.
    static bool waitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    bool playedToTheEnd(AudioLibrary::Stream stream)
    {
        return waitUntil([&] { return library.positionSeconds(stream) == library.lengthSeconds(stream); });
    }

    SdlAudioLibrary library{SdlAudioOptions{.fallBackToDummy = true}};
};

// An exhibit waits for visitors most of the day: the output device (and
// SDL's thread, which wakes for every buffer even when paused) runs only
// while something plays.
TEST_F(Playback, TheOutputRunsOnlyWhileATrackPlays)
{
    EXPECT_FALSE(library.outputRunning()) << "nothing plays after opening the output";
    // A second: long enough that a stall under load between seeing it play
    // and stopping it cannot carry it to its end.
    const auto stream = library.createStream(toneWav(48000, 48000, 1));
    ASSERT_NE(stream, 0u) << library.errorText();
    EXPECT_FALSE(library.outputRunning()) << "a loaded track does not start the output";

    ASSERT_TRUE(library.play(stream, true));
    EXPECT_TRUE(library.outputRunning());
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) > 0.05; }));
    ASSERT_TRUE(library.stop(stream));
    const double held = library.positionSeconds(stream);
    EXPECT_TRUE(waitUntil([&] { return !library.outputRunning(); })) << "stopped";
    EXPECT_EQ(library.positionSeconds(stream), held) << "the output stopped where the track did";

    // Resumed from where it stood, played to the end, and the output stops.
    ASSERT_TRUE(library.play(stream, false));
    EXPECT_TRUE(library.outputRunning());
    ASSERT_TRUE(playedToTheEnd(stream));
    EXPECT_TRUE(waitUntil([&] { return !library.outputRunning(); })) << "played to the end";
    const double length = library.lengthSeconds(stream);
    EXPECT_EQ(library.positionSeconds(stream), length);
    // Every frame reached SDL, resampled to the output's rate.
    EXPECT_EQ(library.outputFramesPlayed(stream), std::llround(length * library.outputFrequency()));

    // From the start again, then released while playing.
    ASSERT_TRUE(library.play(stream, true));
    EXPECT_LT(library.positionSeconds(stream), length);
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) > 0.0; }));
    ASSERT_TRUE(library.release(stream));
    EXPECT_TRUE(waitUntil([&] { return !library.outputRunning(); })) << "released";
}

// The player releases a track whenever the next one is due: the output and
// the decoding thread let go of it whatever they are doing with it.
TEST_F(Playback, ATrackReleasedWhilePlayingIsLetGoEverywhere)
{
    // Just started: the decoding thread converts its first pieces.
    for (int round = 0; round < 5; ++round) {
        const auto stream = library.createStream(toneWav(3 * 44100, 44100, 2));
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(library.play(stream, true));
        ASSERT_TRUE(library.release(stream));
    }
    // Playing: the output takes from its queue.
    const auto playing = library.createStream(toneWav(3 * 44100, 44100, 2));
    ASSERT_NE(playing, 0u);
    ASSERT_TRUE(library.play(playing, true));
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(playing) > 0.05; }));
    ASSERT_TRUE(library.release(playing));

    // Its media stalled: the decoding thread is inside a read of it, and
    // closes it once the read returns.
    auto gate = std::make_shared<Gate>();
    struct OpenAtTheEnd {
        Gate& gate;
        ~OpenAtTheEnd() { gate.open(); }
    } openAtTheEnd{*gate};
    const auto stalled = library.createStream(std::make_unique<StallingDecoder>(gate, 3, 44100, 44100), "stalling");
    ASSERT_NE(stalled, 0u) << library.errorText();
    ASSERT_TRUE(library.play(stalled, true));
    ASSERT_TRUE(gate->waitForAHeldRead(std::chrono::duration_cast<std::chrono::seconds>(kPatience)));
    ASSERT_TRUE(library.release(stalled));
    EXPECT_LT(library.positionSeconds(stalled), 0.0);
    gate->open();

    // And the next track plays to its end.
    const auto next = library.createStream(toneWav(13230, 44100, 2));
    ASSERT_NE(next, 0u);
    ASSERT_TRUE(library.play(next, true));
    EXPECT_TRUE(playedToTheEnd(next));
    EXPECT_TRUE(waitUntil([&] { return !library.outputRunning(); }));
}

// Media that stall (a slow network share, a failing disk) do not hold up
// the position query: decoding runs on a thread of its own.
TEST_F(Playback, StalledDecodingDoesNotHoldUpThePositionQuery)
{
    auto gate = std::make_shared<Gate>();
    struct OpenAtTheEnd {
        Gate& gate;
        ~OpenAtTheEnd() { gate.open(); }
    } openAtTheEnd{*gate};
    // A fifth of a second, three pieces of which come at once.
    const auto stalled = library.createStream(std::make_unique<StallingDecoder>(gate, 3, 44100, 8820), "stalling");
    ASSERT_NE(stalled, 0u) << library.errorText();
    ASSERT_TRUE(library.play(stalled, true));
    ASSERT_TRUE(gate->waitForAHeldRead(std::chrono::duration_cast<std::chrono::seconds>(kPatience)));

    auto asked = std::async(std::launch::async, [&] { return library.positionSeconds(stalled); });
    EXPECT_EQ(asked.wait_for(kPatience), std::future_status::ready) << "the position query waits for the media";
    // What was decoded before the media stalled plays; then the track
    // waits for data, silent, its position standing still.
    const double ready = 3.0 * (44100 / backend::kPiecesPerSecond) / 44100.0;
    EXPECT_TRUE(waitUntil([&] { return library.positionSeconds(stalled) == ready; }));

    gate->open();
    EXPECT_GE(asked.get(), 0.0);
    EXPECT_TRUE(playedToTheEnd(stalled)) << "plays on once the data comes";
}

// --- opening the output -----------------------------------------------------

// Points SDL at an audio driver that does not exist, as on a machine
// without sound, and puts the environment back afterwards.
class NoAudioDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* driver = std::getenv("SDL_AUDIODRIVER")) {
            saved_ = driver;
        }
        velmora::testing::set_env("SDL_AUDIODRIVER", "no_such_sound_card");
    }
    void TearDown() override
    {
        if (saved_) {
            velmora::testing::set_env("SDL_AUDIODRIVER", saved_->c_str());
        } else {
            velmora::testing::set_env("SDL_AUDIODRIVER", nullptr);
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(NoAudioDevice, InitFailsWithoutTheFallBack)
{
    SdlAudioLibrary library;
    EXPECT_FALSE(library.init(44100));
    EXPECT_EQ(library.errorCode(), kDeviceUnavailable);
    EXPECT_EQ(library.createStream(fixtureDir().file("any.wav")), 0u);
    EXPECT_EQ(library.errorCode(), kNoOutput);
}

TEST_F(NoAudioDevice, TheFallBackPlaysToTheDummyOutputAndSaysSo)
{
    SdlAudioLibrary library{SdlAudioOptions{.fallBackToDummy = true}};
    ::testing::internal::CaptureStderr();
    const bool opened = library.init(44100);
    const std::string said = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(opened) << library.errorText();
    EXPECT_TRUE(library.playsToDummy());
    EXPECT_EQ(library.outputFrequency(), 44100);
    EXPECT_NE(said.find("No audio device could be opened ("), std::string::npos) << said;
    EXPECT_NE(said.find("): playing to SDL's silent dummy output\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace velmora::audio
