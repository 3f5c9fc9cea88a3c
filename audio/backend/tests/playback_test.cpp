// Playback on SDL's dummy output, which consumes audio in real time: these
// tests wait (boundedly) for the audio thread, but assert no durations.

#include "audio/backend/sdl_audio_library.h"
#include "core/tests/portable_test_support.h"
#include "audio_fixtures.h"
#include "memory_decoders.h"
#include "audio/backend/track_conversion.h"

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

// Generous: the files play for a fraction of a second.
constexpr auto kPatience = 10s;

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = missingTools({"sox", "lame"}); !missing.empty()) {
            GTEST_SKIP() << "needs " << missing << " on PATH to make the audio files";
        }
        ASSERT_TRUE(library.init(44100)) << library.errorText();
    }

    // Polls until `done` holds or patience runs out; false then.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    SdlAudioLibrary library{SdlAudioOptions{.fallBackToDummy = true}};
};

struct EndCase {
    std::string name;
    std::function<std::string()> make;
    bool complete = true;  // the file holds all the frames its length states
};

class PlayedToTheEnd : public Playback, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PlayedToTheEnd, PositionEqualsLengthExactlyAndStaysThere) {
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty()) << "could not make the file";
    const auto stream = library.createStream(path);
    ASSERT_NE(stream, 0u) << library.errorText();
    const double length = library.lengthSeconds(stream);
    ASSERT_GT(length, 0.0);

    ASSERT_TRUE(library.play(stream, true));
    double last = 0.0;
    const bool reachedEnd = waitUntil([&] {
        const double position = library.positionSeconds(stream);
        EXPECT_GE(position, last) << "the position never goes back while playing";
        EXPECT_LE(position, length);
        last = position;
        return position == length;
    });
    ASSERT_TRUE(reachedEnd) << "position stuck at " << last << " of " << length;

    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(library.positionSeconds(stream), length);
    EXPECT_EQ(library.errorCode(), kOk);
    if (GetParam().complete) {
        // Every frame reached the output, the converter's tail included.
        const auto expectedOutput = static_cast<std::int64_t>(std::llround(length * library.outputFrequency()));
        EXPECT_EQ(library.outputFramesPlayed(stream), expectedOutput);
    }
}

const std::vector<EndCase>& endCases() {
    static const std::vector<EndCase> cases{
        // 0.3 s at the output's rate: no resampling.
        {"WavAtOutputRate", [] { return toneWav(13230, 44100, 2); }},
        // Resampled and mixed up to stereo: SDL's converter holds back the
        // tail unless it is pushed out.
        {"WavResampledFromMono48000", [] { return toneWav(14400, 48000, 1); }},
        {"OggResampledFrom22050", [] { return soxMade(toneWav(6615, 22050, 2), "short.ogg"); }},
        {"Mp3", [] { return toolMade(toneWav(13230, 44100, 2), "short.mp3", "lame --quiet -b 128 {in} {out}"); }},
        // A name outside 8-bit text.
        {"Utf8FileName",
         [] { return toolMade(toneWav(13230, 44100, 2), "Ansage_ÄÖÜ_日本.wav", "cp {in} {out}"); }},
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

TEST_F(Playback, StopHoldsThePositionAndPlayResumesOrRestarts) {
    // Long enough that a machine stalling for a second under load cannot
    // carry the restarted track past the held position.
    const auto stream = library.createStream(toneWav(8 * 44100, 44100, 2));
    ASSERT_NE(stream, 0u) << library.errorText();
    ASSERT_TRUE(library.play(stream, true));
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) > 2.0; }));

    ASSERT_TRUE(library.stop(stream));
    const double held = library.positionSeconds(stream);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(library.positionSeconds(stream), held);

    ASSERT_TRUE(library.play(stream, false));
    EXPECT_GE(library.positionSeconds(stream), held) << "resumes where it stopped";
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) > held; }));

    ASSERT_TRUE(library.play(stream, true));
    EXPECT_LT(library.positionSeconds(stream), held) << "restarts from the beginning";
    ASSERT_TRUE(library.stop(stream));
}

TEST_F(Playback, StoppedBeforeItStartedStaysAtZero) {
    const auto stream = library.createStream(toneWav(13230, 44100, 2));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(library.stop(stream));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(library.positionSeconds(stream), 0.0);
}

TEST_F(Playback, AnEndedTrackPlaysAgainOnlyFromTheStart) {
    // 2 s: a stall under load between the restart and the look at the
    // position must not carry it to the end.
    const auto stream = library.createStream(toneWav(2 * 44100, 44100, 2));
    ASSERT_NE(stream, 0u);
    const double length = library.lengthSeconds(stream);
    ASSERT_TRUE(library.play(stream, true));
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) == length; }));

    ASSERT_TRUE(library.play(stream, false));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(library.positionSeconds(stream), length) << "nothing is left to resume";

    ASSERT_TRUE(library.play(stream, true));
    EXPECT_LT(library.positionSeconds(stream), length);
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) == length; }));
}

// An exhibit waits for visitors most of the day: the output device (and
// SDL's thread, which wakes for every buffer even when paused) runs only
// while something plays.
TEST_F(Playback, TheOutputRunsOnlyWhileATrackPlays) {
    EXPECT_FALSE(library.outputRunning()) << "nothing plays after opening the output";
    const auto stream = library.createStream(toneWav(13230, 44100, 2));
    ASSERT_NE(stream, 0u);
    EXPECT_FALSE(library.outputRunning()) << "a loaded track does not start the output";

    ASSERT_TRUE(library.play(stream, true));
    EXPECT_TRUE(library.outputRunning());
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) > 0.05; }));
    ASSERT_TRUE(library.stop(stream));
    EXPECT_TRUE(waitUntil([&] { return !library.outputRunning(); })) << "stopped";

    // Resumed from where it stood, played to the end, and the output stops.
    const double held = library.positionSeconds(stream);
    ASSERT_TRUE(library.play(stream, false));
    EXPECT_TRUE(library.outputRunning());
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) == library.lengthSeconds(stream); }));
    EXPECT_GT(library.positionSeconds(stream), held);
    EXPECT_TRUE(waitUntil([&] { return !library.outputRunning(); })) << "played to the end";

    // From the start again, then released while playing.
    ASSERT_TRUE(library.play(stream, true));
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(stream) > 0.0; }));
    ASSERT_TRUE(library.release(stream));
    EXPECT_TRUE(waitUntil([&] { return !library.outputRunning(); })) << "released";
}

TEST_F(Playback, TheNextTrackReplacesTheReleasedOne) {
    const auto first = library.createStream(toneWav(3 * 44100, 44100, 2));
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(library.play(first, true));
    ASSERT_TRUE(waitUntil([&] { return library.positionSeconds(first) > 0.1; }));

    // What the player does for the next track: stop, release, open, play.
    ASSERT_TRUE(library.stop(first));
    ASSERT_TRUE(library.release(first));
    const auto second = library.createStream(toneWav(13230, 44100, 2));
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(library.play(second, true));

    EXPECT_LT(library.positionSeconds(first), 0.0);
    EXPECT_EQ(library.errorCode(), kBadHandle);
    const double length = library.lengthSeconds(second);
    EXPECT_TRUE(waitUntil([&] { return library.positionSeconds(second) == length; }));
}

TEST_F(Playback, ReleasingWhilePlayingIsSafe) {
    // The audio thread is decoding these while they go away.
    for (int round = 0; round < 20; ++round) {
        const auto stream = library.createStream(toneWav(3 * 44100, 44100, 2));
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(library.play(stream, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 5));
        ASSERT_TRUE(library.release(stream));
    }
}

// Media that stall (a slow network share, a failing disk) do not hold up
// the position query: decoding runs on a thread of its own.
TEST_F(Playback, StalledDecodingDoesNotHoldUpThePositionQuery) {
    auto gate = std::make_shared<Gate>();
    struct OpenAtTheEnd {
        Gate& gate;
        ~OpenAtTheEnd() { gate.open(); }
    } openAtTheEnd{*gate};
    const auto stalled = library.createStream(std::make_unique<StallingDecoder>(gate, 3, 44100, 44100), "stalling");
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
    EXPECT_TRUE(waitUntil([&] { return library.positionSeconds(stalled) == 1.0; })) << "plays on once the data comes";
}

// --- opening the output -----------------------------------------------------

// Points SDL at an audio driver that does not exist, as on a machine
// without sound, and puts the environment back afterwards.
class NoAudioDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* driver = std::getenv("SDL_AUDIODRIVER")) {
            saved_ = driver;
        }
        velmora::testing::set_env("SDL_AUDIODRIVER", "no_such_sound_card");
    }
    void TearDown() override {
        if (saved_) {
            velmora::testing::set_env("SDL_AUDIODRIVER", saved_->c_str());
        } else {
            velmora::testing::set_env("SDL_AUDIODRIVER", nullptr);
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(NoAudioDevice, InitFailsWithoutTheFallBack) {
    SdlAudioLibrary library;
    EXPECT_FALSE(library.init(44100));
    EXPECT_EQ(library.errorCode(), kDeviceUnavailable);
    EXPECT_EQ(library.createStream(fixtureDir().file("any.wav")), 0u);
    EXPECT_EQ(library.errorCode(), kNoOutput);
}

TEST_F(NoAudioDevice, TheFallBackPlaysToTheDummyOutputAndSaysSo) {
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
