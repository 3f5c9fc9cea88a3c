// What the player relies on of an audio library, asked of the fake that the
// engine's tests use and of the real library on SDL's dummy output alike:
// the show's end-of-track rules are tested on the fake, so it must behave as
// the real one does.

#include "audio/backend/sdl_audio_library.h"
#include "audio/backend/tests/audio_fixtures.h"
#include "audio/fake_audio_library.h"
#include "core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velmora::audio {
namespace {

// A library with a short file of known length and a way to let time pass.
class Harness {
public:
    virtual ~Harness() = default;
    virtual AudioLibrary& library() = 0;
    // Long enough that a machine stalling under load for a second between
    // two calls cannot carry a track to its end unseen.
    virtual std::string shortTrack() = 0;  // 2 s
    virtual std::string otherTrack() = 0;  // 3 s
    virtual void letTimePass(double seconds) = 0;
    // Lets time pass until `done` holds; false when it never does.
    virtual bool waitUntil(const std::function<bool()>& done) = 0;
};

class FakeHarness final : public Harness {
public:
    FakeHarness()
    {
        fake_.addFile("/tracks/short.wav", 2.0);
        fake_.addFile("/tracks/other.wav", 3.0);
    }
    AudioLibrary& library() override { return fake_; }
    std::string shortTrack() override { return "/tracks/short.wav"; }
    std::string otherTrack() override { return "/tracks/other.wav"; }
    void letTimePass(double seconds) override { clock_.sleep(Micros(static_cast<std::int64_t>(seconds * 1e6))); }
    bool waitUntil(const std::function<bool()>& done) override
    {
        for (int step = 0; step < 100'000 && !done(); ++step)
            letTimePass(0.005);
        return done();
    }

private:
    VirtualClock clock_;
    FakeAudioLibrary fake_{clock_};
};

// SDL's dummy output consumes audio in real time: waits are bounded polls,
// and nothing asserts a duration.
class RealHarness final : public Harness {
public:
    AudioLibrary& library() override { return real_; }
    std::string shortTrack() override { return testing::toneWav(2 * 44100, 44100, 2); }
    std::string otherTrack() override { return testing::toneWav(3 * 44100, 44100, 1); }
    void letTimePass(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    bool waitUntil(const std::function<bool()>& done) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    SdlAudioLibrary real_{SdlAudioOptions{.fallBackToDummy = true}};
};

using HarnessMaker = std::function<std::unique_ptr<Harness>()>;

class AudioLibraryContract : public ::testing::TestWithParam<HarnessMaker> {
protected:
    void SetUp() override
    {
        harness = GetParam()();
        ASSERT_TRUE(lib().init(44100));
    }
    AudioLibrary& lib() { return harness->library(); }
    bool playedToTheEnd(AudioLibrary::Stream s)
    {
        return harness->waitUntil([&] { return lib().positionSeconds(s) == lib().lengthSeconds(s); });
    }

    std::unique_ptr<Harness> harness;
};

TEST_P(AudioLibraryContract, ATrackEndsAtItsLengthAndStaysThereUntilRestarted)
{
    const AudioLibrary::Stream s = lib().createStream(harness->shortTrack());
    ASSERT_NE(s, 0u);
    EXPECT_NEAR(lib().lengthSeconds(s), 2.0, 1e-9);
    EXPECT_EQ(lib().positionSeconds(s), 0.0);
    ASSERT_TRUE(lib().play(s, true));
    ASSERT_TRUE(playedToTheEnd(s));
    harness->letTimePass(0.1);
    EXPECT_EQ(lib().positionSeconds(s), lib().lengthSeconds(s));

    // Played on without a restart, an ended track stays at its end.
    EXPECT_TRUE(lib().play(s, false));
    harness->letTimePass(0.1);
    EXPECT_EQ(lib().positionSeconds(s), lib().lengthSeconds(s));

    // From the start it plays again.
    EXPECT_TRUE(lib().play(s, true));
    EXPECT_LT(lib().positionSeconds(s), lib().lengthSeconds(s));
    ASSERT_TRUE(playedToTheEnd(s));
}

TEST_P(AudioLibraryContract, StopHoldsThePosition)
{
    const AudioLibrary::Stream s = lib().createStream(harness->otherTrack());
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(lib().play(s, true));
    ASSERT_TRUE(harness->waitUntil([&] { return lib().positionSeconds(s) > 0.05; }));
    ASSERT_TRUE(lib().stop(s));
    const double held = lib().positionSeconds(s);
    EXPECT_GT(held, 0.0);
    EXPECT_LT(held, lib().lengthSeconds(s));
    harness->letTimePass(0.2);
    EXPECT_EQ(lib().positionSeconds(s), held);
    // Played on, it goes on from there.
    ASSERT_TRUE(lib().play(s, false));
    ASSERT_TRUE(playedToTheEnd(s));
}

TEST_P(AudioLibraryContract, ASecondStreamReplacesTheFirst)
{
    const AudioLibrary::Stream first = lib().createStream(harness->shortTrack());
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(lib().play(first, true));
    ASSERT_TRUE(lib().stop(first));
    ASSERT_TRUE(lib().release(first));
    EXPECT_LT(lib().positionSeconds(first), 0.0);
    EXPECT_EQ(lib().errorCode(), kBadHandle);
    EXPECT_FALSE(lib().release(first));
    EXPECT_EQ(lib().errorCode(), kBadHandle);

    const AudioLibrary::Stream second = lib().createStream(harness->otherTrack());
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_NEAR(lib().lengthSeconds(second), 3.0, 1e-9);
    EXPECT_EQ(lib().positionSeconds(second), 0.0);
    ASSERT_TRUE(lib().play(second, true));
    ASSERT_TRUE(playedToTheEnd(second));
}

TEST_P(AudioLibraryContract, AMissingFileOrNoNameIsCode3)
{
    for (const char* path : {"/nonexistent/track.wav", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(lib().createStream(path), 0u);
        EXPECT_EQ(lib().errorCode(), kFileOpen);
    }
    EXPECT_LT(lib().positionSeconds(0), 0.0);
    EXPECT_LT(lib().lengthSeconds(0), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, AudioLibraryContract,
                         ::testing::Values(HarnessMaker([] { return std::make_unique<FakeHarness>(); }),
                                           HarnessMaker([] { return std::make_unique<RealHarness>(); })),
                         [](const auto& info) { return info.index == 0 ? "Fake" : "Real"; });

}  // namespace
}  // namespace velmora::audio
