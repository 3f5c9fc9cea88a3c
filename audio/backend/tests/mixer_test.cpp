// The mixer on its own: tracks decoded from memory, the output's buffers
// filled by calling fill() as SDL's callback does, the decoding done by
// calling decodeNextPiece() as the decoding thread does. No device and no
// real time: every buffer is known, and so is every position.

#include "audio/backend/track_conversion.h"
#include "audio/backend/track_mixer.h"
#include "memory_decoders.h"
#include "output_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace velmora::audio::backend {
namespace {

using testing::kBufferFrames;
using testing::OneWayToneDecoder;
using testing::OutputDriver;
using testing::silentFrom;
using testing::ToneDecoder;
using Stream = TrackMixer::Stream;

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

// A tone of `frames` frames of which only the first `available` are there
// (all of them when negative), as in a file cut off.
struct Tone {
    int channels = 2;
    int rate = 44100;
    std::int64_t frames = 0;
    std::int64_t available = -1;
};

std::unique_ptr<TrackDecoder> decoderOf(const Tone& tone)
{
    return std::make_unique<ToneDecoder>(tone.channels, tone.rate, tone.frames, tone.available);
}

// What the tone becomes at the output, converted whole on its own: what a
// listener of the track should hear, frame by frame.
std::vector<float> converted(const Tone& tone, int outputRate = kOutputRate, int outputChannels = kOutputChannels)
{
    std::string reason;
    const auto conversion = TrackConversion::create(decoderOf(tone), outputRate, outputChannels, reason);
    std::vector<float> samples;
    if (!conversion) {
        ADD_FAILURE() << reason;
        return samples;
    }
    while (conversion->nextPiece(samples)) {
    }
    return samples;
}

// The first piece the decoding thread converts of the tone, in frames.
std::int64_t firstPieceFrames(const Tone& tone)
{
    std::string reason;
    const auto conversion = TrackConversion::create(decoderOf(tone), kOutputRate, kOutputChannels, reason);
    std::vector<float> piece;
    conversion->nextPiece(piece);
    return static_cast<std::int64_t>(piece.size()) / kOutputChannels;
}

// `frames` frames of `samples` from frame `from` on (fewer at its end).
std::vector<float> slice(const std::vector<float>& samples, std::int64_t from, std::int64_t frames,
                         int channels = kOutputChannels)
{
    const auto begin = std::min(samples.size(), static_cast<std::size_t>(from * channels));
    const auto end = std::min(samples.size(), static_cast<std::size_t>((from + frames) * channels));
    return {samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

::testing::AssertionResult sameSamples(const std::vector<float>& heard, const std::vector<float>& expected)
{
    if (heard.size() != expected.size()) {
        return ::testing::AssertionFailure() << heard.size() << " samples heard, " << expected.size() << " expected";
    }
    for (std::size_t at = 0; at < heard.size(); ++at) {
        if (heard[at] != expected[at]) {
            return ::testing::AssertionFailure()
                   << "sample " << at << " is " << heard[at] << ", expected " << expected[at];
        }
    }
    return ::testing::AssertionSuccess();
}

class Mixer : public ::testing::Test {
protected:
    Stream open(const Tone& tone)
    {
        std::string reason;
        const Stream stream = mixer.add(decoderOf(tone), reason);
        EXPECT_NE(stream, 0u) << reason;
        return stream;
    }
    Stream openPlaying(const Tone& tone)
    {
        const Stream stream = open(tone);
        EXPECT_EQ(play(stream, true), kOk);
        return stream;
    }
    int play(Stream stream, bool restart)
    {
        std::string reason;
        return mixer.play(stream, restart, reason);
    }
    double position(Stream stream) const { return mixer.positionSeconds(stream).value_or(-1.0); }
    double length(Stream stream) const { return mixer.lengthSeconds(stream).value_or(-1.0); }

    TrackMixer mixer{kOutputRate, kOutputChannels};
    OutputDriver output{mixer};
};

// --- to the end -----------------------------------------------------------------

struct EndCase {
    std::string name;
    Tone tone;
    int outputRate = kOutputRate;
    int outputChannels = kOutputChannels;
    // Named in the test's output by its name, not its bytes.
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class PlayedThrough : public ::testing::TestWithParam<EndCase> {};

TEST_P(PlayedThrough, EveryFrameIsHeardAndThePositionEqualsTheLengthOnceTheEndHasPlayed)
{
    const EndCase& c = GetParam();
    TrackMixer mixer(c.outputRate, c.outputChannels);
    OutputDriver output(mixer);
    std::string reason;
    const Stream stream = mixer.add(decoderOf(c.tone), reason);
    ASSERT_NE(stream, 0u) << reason;
    const double length = *mixer.lengthSeconds(stream);
    EXPECT_EQ(length, static_cast<double>(c.tone.frames) / c.tone.rate);
    EXPECT_EQ(mixer.positionSeconds(stream), 0.0);
    ASSERT_EQ(mixer.play(stream, true, reason), kOk);

    const std::vector<float> expected = converted(c.tone, c.outputRate, c.outputChannels);
    const auto expectedFrames = static_cast<std::int64_t>(expected.size()) / c.outputChannels;
    // The end plays in this buffer (a track without data ends in the first).
    const std::int64_t lastBuffer = std::max<std::int64_t>(1, (expectedFrames + kBufferFrames - 1) / kBufferFrames);

    std::vector<float> heard;
    for (std::int64_t buffer = 1; buffer <= lastBuffer; ++buffer) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        const std::vector<float> out = output.buffer();
        heard.insert(heard.end(), out.begin(), out.end());
        const std::int64_t played = std::min(buffer * kBufferFrames, expectedFrames);
        EXPECT_EQ(mixer.outputFramesPlayed(stream), played);
        const double position = *mixer.positionSeconds(stream);
        if (buffer < lastBuffer) {
            // What has been heard, in whole frames of the track.
            EXPECT_NEAR(position, static_cast<double>(played) / c.outputRate, 1.0 / c.tone.rate);
            EXPECT_LT(position, length) << "not before the end has played";
        } else {
            EXPECT_EQ(position, length) << "in the buffer that played the last frame";
        }
    }
    EXPECT_TRUE(sameSamples(slice(heard, 0, expectedFrames, c.outputChannels), expected))
        << "every frame once, in order";
    EXPECT_TRUE(silentFrom(heard, expected.size())) << "silence after the end";

    for (int after = 0; after < 3; ++after) {
        EXPECT_TRUE(silentFrom(output.buffer()));
        EXPECT_EQ(mixer.positionSeconds(stream), length) << "and it stays there";
    }
    EXPECT_FALSE(mixer.anyPlaying());
}

INSTANTIATE_TEST_SUITE_P(
    Tones, PlayedThrough,
    ::testing::Values(
        EndCase{"AtTheOutputRate", {2, 44100, 13230}}, EndCase{"ResampledFromMono48000", {1, 48000, 14400}},
        EndCase{"ResampledFrom22050", {2, 22050, 6615}}, EndCase{"ResampledFrom1000", {1, 1000, 333}},
        EndCase{"EightChannels", {8, 48000, 4800}}, EndCase{"ExactlyTwoBuffers", {2, 44100, 2 * kBufferFrames}},
        EndCase{"ShorterThanABuffer", {2, 44100, 100}}, EndCase{"OneFrame", {1, 44100, 1}},
        // The data ends halfway: the track ends there, then
        // reports its full length.
        EndCase{"CutOffHalfway", {2, 44100, 26460, 13230}}, EndCase{"WithoutAnyData", {2, 44100, 1000, 0}},
        // SDL may open the output at another rate or in mono.
        EndCase{"ToAn48000Output", {2, 44100, 13230}, 48000}, EndCase{"ToAMonoOutput", {2, 22050, 6615}, 44100, 1}),
    [](const auto& info) { return info.param.name; });

// --- stop, resume, restart ------------------------------------------------------

TEST_F(Mixer, StopHoldsThePositionAndPlayGoesOnFromThereOrFromTheStart)
{
    const Tone tone{2, 44100, 44100};
    const std::vector<float> expected = converted(tone);
    const Stream stream = openPlaying(tone);
    for (int buffer = 0; buffer < 10; ++buffer) {
        output.buffer();
    }
    ASSERT_TRUE(mixer.stop(stream));
    const double held = position(stream);
    EXPECT_EQ(held, static_cast<double>(10 * kBufferFrames) / kOutputRate);
    for (int buffer = 0; buffer < 5; ++buffer) {
        EXPECT_TRUE(silentFrom(output.buffer())) << "stopped, nothing is heard";
    }
    EXPECT_EQ(position(stream), held);
    EXPECT_FALSE(mixer.anyPlaying());

    ASSERT_EQ(play(stream, false), kOk);
    EXPECT_EQ(position(stream), held) << "resumed, not restarted";
    EXPECT_TRUE(sameSamples(output.buffer(), slice(expected, 10 * kBufferFrames, kBufferFrames)))
        << "goes on with the frame after the last one heard";

    ASSERT_EQ(play(stream, true), kOk);
    EXPECT_EQ(position(stream), 0.0);
    EXPECT_EQ(mixer.outputFramesPlayed(stream), 0);
    EXPECT_TRUE(sameSamples(output.buffer(), slice(expected, 0, kBufferFrames))) << "from its first frame again";
}

TEST_F(Mixer, AnEndedTrackResumedStaysAtItsEndAndRestartedPlaysAgain)
{
    const Tone tone{2, 22050, 2205};
    const std::vector<float> expected = converted(tone);
    const Stream stream = openPlaying(tone);
    std::vector<float> heard;
    ASSERT_TRUE(output.playToTheEnd(stream, heard, 10));

    ASSERT_EQ(play(stream, false), kOk);
    EXPECT_FALSE(mixer.anyPlaying()) << "nothing is left to resume";
    EXPECT_TRUE(silentFrom(output.buffer()));
    EXPECT_EQ(position(stream), length(stream));

    ASSERT_EQ(play(stream, true), kOk);
    EXPECT_EQ(position(stream), 0.0);
    std::vector<float> again;
    ASSERT_TRUE(output.playToTheEnd(stream, again, 10));
    EXPECT_TRUE(sameSamples(slice(again, 0, static_cast<std::int64_t>(expected.size()) / kOutputChannels), expected));
}

// Loaded, or stopped before it ever started: decoded ahead so that it can
// start at once, but neither heard nor moving while another track plays.
TEST_F(Mixer, TracksThatDoNotPlayAreNeitherHeardNorMoving)
{
    const Tone loadedTone{1, 48000, 48000};
    const Tone stoppedTone{2, 22050, 22050};
    const Tone playingTone{2, 44100, 44100};
    const Stream loaded = open(loadedTone);
    const Stream stopped = open(stoppedTone);
    ASSERT_TRUE(mixer.stop(stopped));
    const Stream playing = openPlaying(playingTone);

    const std::vector<float> expected = converted(playingTone);
    for (int buffer = 0; buffer < 5; ++buffer) {
        EXPECT_TRUE(sameSamples(output.buffer(), slice(expected, buffer * kBufferFrames, kBufferFrames)))
            << "buffer " << buffer << " holds the playing track alone";
    }
    for (const Stream idle : {loaded, stopped}) {
        EXPECT_EQ(position(idle), 0.0);
        EXPECT_EQ(mixer.outputFramesPlayed(idle), 0);
    }

    // Started now, the one stopped before it started plays from its first frame.
    ASSERT_TRUE(mixer.stop(playing));
    ASSERT_EQ(play(stopped, false), kOk);
    EXPECT_TRUE(sameSamples(output.buffer(), slice(converted(stoppedTone), 0, kBufferFrames)));
}

TEST_F(Mixer, PlayingTracksAreHeardTogetherEachToItsEnd)
{
    const Tone longer{2, 44100, 8000};
    const Tone shorter{1, 22050, 2000};
    const Stream first = openPlaying(longer);
    const Stream second = openPlaying(shorter);

    std::vector<float> heard;
    for (int buffer = 0; buffer < 8; ++buffer) {
        const std::vector<float> out = output.buffer();
        heard.insert(heard.end(), out.begin(), out.end());
    }
    std::vector<float> sum(heard.size(), 0.0f);
    for (const Tone& tone : {longer, shorter}) {
        const std::vector<float> samples = converted(tone);
        for (std::size_t at = 0; at < samples.size(); ++at) {
            sum[at] += samples[at];
        }
    }
    EXPECT_TRUE(sameSamples(heard, sum));
    EXPECT_EQ(position(first), length(first));
    EXPECT_EQ(position(second), length(second));
}

// --- release and handles -----------------------------------------------------------

TEST_F(Mixer, AReleasedTrackIsSilentAtOnceAndItsHandleNoStream)
{
    const Stream released = openPlaying({2, 44100, 44100});
    output.buffer();
    output.buffer();
    ASSERT_TRUE(mixer.release(released));
    EXPECT_FALSE(mixer.anyPlaying());
    EXPECT_TRUE(silentFrom(output.buffer(kBufferFrames, false)));
    EXPECT_FALSE(mixer.decodeNextPiece()) << "nothing is decoded for it any more";

    for (const Stream handle : {Stream{0}, released, Stream{12345}}) {
        SCOPED_TRACE(handle);
        EXPECT_FALSE(mixer.has(handle));
        std::string reason;
        EXPECT_EQ(mixer.play(handle, true, reason), kBadHandle);
        EXPECT_FALSE(mixer.stop(handle));
        EXPECT_FALSE(mixer.release(handle));
        EXPECT_FALSE(mixer.lengthSeconds(handle));
        EXPECT_FALSE(mixer.positionSeconds(handle));
        EXPECT_EQ(mixer.outputFramesPlayed(handle), -1);
    }
    EXPECT_NE(open({2, 44100, 1000}), released) << "the next track has a handle of its own";
}

TEST_F(Mixer, AFormatTheOutputCannotTakeGetsNoStream)
{
    std::string reason;
    EXPECT_EQ(mixer.add(std::make_unique<ToneDecoder>(9, 44100, 1000), reason), 0u);
    EXPECT_EQ(reason, unplayableFormat(9, 44100));
    EXPECT_FALSE(reason.empty());
}

TEST_F(Mixer, ATrackThatCannotGoBackToItsStartEndsWithCode7)
{
    std::string reason;
    const Stream stream = mixer.add(std::make_unique<OneWayToneDecoder>(2, 44100, 44100), reason);
    ASSERT_NE(stream, 0u) << reason;
    ASSERT_EQ(play(stream, true), kOk) << "at its start it need not go back";
    output.buffer();

    EXPECT_EQ(mixer.play(stream, true, reason), kDecode);
    EXPECT_EQ(reason, "the file cannot be played again from its start");
    EXPECT_EQ(position(stream), length(stream)) << "it counts as played to its end";
    EXPECT_FALSE(mixer.anyPlaying());
    EXPECT_TRUE(silentFrom(output.buffer()));
}

// --- decoding ahead ------------------------------------------------------------------

// The decoding thread lagging behind (slow media): the output gets silence,
// the position stands still, and the track neither ends nor skips what
// comes late.
TEST_F(Mixer, AnUnderrunIsSilentHoldsThePositionAndSkipsNothing)
{
    const Tone tone{2, 44100, 44100};
    const std::vector<float> expected = converted(tone);
    const Stream stream = openPlaying(tone);
    EXPECT_TRUE(silentFrom(output.buffer(kBufferFrames, false)));
    EXPECT_EQ(position(stream), 0.0);
    EXPECT_TRUE(mixer.anyPlaying()) << "still playing, waiting for its data";

    ASSERT_TRUE(mixer.decodeNextPiece());
    const std::int64_t piece = firstPieceFrames(tone);
    ASSERT_GT(piece, 0);
    ASSERT_LT(piece, kBufferFrames);
    const std::vector<float> out = output.buffer(kBufferFrames, false);
    EXPECT_TRUE(sameSamples(slice(out, 0, piece), slice(expected, 0, piece)));
    EXPECT_TRUE(silentFrom(out, static_cast<std::size_t>(piece * kOutputChannels)));
    EXPECT_EQ(mixer.outputFramesPlayed(stream), piece);
    EXPECT_EQ(position(stream), static_cast<double>(piece) / kOutputRate);
    EXPECT_LT(position(stream), length(stream));

    EXPECT_TRUE(sameSamples(output.buffer(), slice(expected, piece, kBufferFrames)))
        << "caught up, it goes on with the next frame";
}

TEST_F(Mixer, DecodesHalfASecondAheadAndNoMore)
{
    const Tone tone{2, 44100, 3 * 44100};
    const Stream stream = open(tone);
    int pieces = 0;
    while (pieces < 1000 && mixer.decodeNextPiece()) {
        ++pieces;
    }
    EXPECT_LT(pieces, 1000) << "the decoding stops";

    // Whatever was decoded plays; then the output runs dry.
    ASSERT_EQ(play(stream, false), kOk);
    for (int buffer = 0; buffer < 100; ++buffer) {
        output.buffer(kBufferFrames, false);
    }
    const std::int64_t ready = mixer.outputFramesPlayed(stream);
    EXPECT_GE(ready, kOutputRate / kAheadFractionOfSecond) << "a loaded track is ready to start at once";
    EXPECT_LT(ready, kOutputRate / kAheadFractionOfSecond + kOutputRate / kPiecesPerSecond);
    EXPECT_TRUE(mixer.anyPlaying());
    EXPECT_TRUE(mixer.decodeNextPiece()) << "once the output has taken some, decoding goes on";
}

TEST_F(Mixer, PlayingTracksAreDecodedFirstTheLeastReadyFirst)
{
    const Tone tone{2, 44100, 44100};
    const Stream loaded = open(tone);
    const Stream first = openPlaying(tone);
    const Stream second = openPlaying(tone);
    ASSERT_TRUE(mixer.decodeNextPiece());
    ASSERT_TRUE(mixer.decodeNextPiece());

    ASSERT_EQ(play(loaded, false), kOk);
    output.buffer(kBufferFrames, false);
    const std::int64_t piece = firstPieceFrames(tone);
    EXPECT_EQ(mixer.outputFramesPlayed(first), piece);
    EXPECT_EQ(mixer.outputFramesPlayed(second), piece);
    EXPECT_EQ(mixer.outputFramesPlayed(loaded), 0) << "a piece went to a track that was not playing";
}

// --- what the decoding thread is told --------------------------------------------------

TEST_F(Mixer, TheOutputIsIdleOnlyWhileNothingPlays)
{
    mixer.setOutputRunning(true);
    EXPECT_EQ(mixer.waitForWorkAndDecode(), DecoderStep::OutputIdle) << "running without any track";

    const Stream stream = openPlaying({2, 44100, 2000});
    EXPECT_EQ(mixer.waitForWorkAndDecode(), DecoderStep::PieceConverted);
    output.decodeAhead();
    EXPECT_FALSE(mixer.stopOutputIfIdle()) << "a track plays";
    EXPECT_TRUE(mixer.outputRunning());

    output.buffer();
    output.buffer();
    ASSERT_EQ(position(stream), length(stream));
    EXPECT_EQ(mixer.waitForWorkAndDecode(), DecoderStep::OutputIdle) << "the track has ended";
    EXPECT_TRUE(mixer.stopOutputIfIdle());
    EXPECT_FALSE(mixer.outputRunning());

    mixer.finish();
    open({2, 44100, 2000});
    EXPECT_EQ(mixer.waitForWorkAndDecode(), DecoderStep::Finished) << "finishing goes before any work";
}

// The output is closed only after it has stayed idle a while: the next
// track, started as the last one stops, finds it running.
TEST_F(Mixer, AnIdleOutputStaysIdleUntilSomethingNeedsIt)
{
    const auto now = std::chrono::milliseconds(0);
    mixer.setOutputRunning(true);
    EXPECT_TRUE(mixer.staysIdleFor(now)) << "running without any track";

    const Stream stream = open({2, 44100, 2000});
    EXPECT_FALSE(mixer.staysIdleFor(now)) << "a loaded track to decode";
    output.decodeAhead();
    EXPECT_TRUE(mixer.staysIdleFor(now)) << "a loaded track decoded ahead";

    std::string reason;
    ASSERT_EQ(mixer.play(stream, true, reason), kOk);
    EXPECT_FALSE(mixer.staysIdleFor(now)) << "a track plays";
    mixer.stop(stream);
    EXPECT_TRUE(mixer.staysIdleFor(now)) << "stopped";

    mixer.setOutputRunning(false);
    EXPECT_FALSE(mixer.staysIdleFor(now)) << "the output no longer runs";
    mixer.setOutputRunning(true);
    mixer.finish();
    EXPECT_FALSE(mixer.staysIdleFor(now)) << "finished";
}

TEST_F(Mixer, AnIdleOutputIsNeededAgainAsSoonAsATrackPlays)
{
    const Stream stream = open({2, 44100, 2000});
    output.decodeAhead();
    mixer.setOutputRunning(true);
    // Far longer than the test takes: only the track can end the wait.
    auto idle = std::async(std::launch::async, [&] { return mixer.staysIdleFor(std::chrono::minutes(10)); });
    std::string reason;
    ASSERT_EQ(mixer.play(stream, true, reason), kOk);
    EXPECT_FALSE(idle.get());
}

// The decoding thread, waiting with nothing to do, wakes for whatever
// gives it something to do.
struct WakeCase {
    std::string name;
    // Leaves nothing to decode; the stream it made, if any.
    std::function<Stream(TrackMixer&, OutputDriver&)> prepare;
    std::function<void(TrackMixer&, OutputDriver&, Stream)> wake;
    DecoderStep expected;
    // Named in the test's output by its name, not its bytes.
    friend void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }
};

// A short track decoded whole and playing on a running output.
Stream playingOnARunningOutput(TrackMixer& mixer, OutputDriver& output)
{
    std::string reason;
    const Stream stream = mixer.add(decoderOf({2, 44100, 2000}), reason);
    mixer.play(stream, true, reason);
    output.decodeAhead();
    mixer.setOutputRunning(true);
    return stream;
}

Stream nothing(TrackMixer&, OutputDriver&)
{
    return 0;
}

const std::vector<WakeCase>& wakeCases()
{
    static const std::vector<WakeCase> cases{
        {"ANewTrack", nothing,
         [](TrackMixer& mixer, OutputDriver&, Stream) {
             std::string reason;
             mixer.add(decoderOf({2, 44100, 2000}), reason);
         },
         DecoderStep::PieceConverted},
        {"ATrackRestarted",
         [](TrackMixer& mixer, OutputDriver& output) {
             const Stream stream = playingOnARunningOutput(mixer, output);
             output.buffer(kBufferFrames, false);  // no longer at its start
             mixer.stop(stream);
             mixer.setOutputRunning(false);
             return stream;
         },
         [](TrackMixer& mixer, OutputDriver&, Stream stream) {
             std::string reason;
             mixer.play(stream, true, reason);
         },
         DecoderStep::PieceConverted},
        {"TheLastTrackEnding", playingOnARunningOutput,
         [](TrackMixer&, OutputDriver& output, Stream) {
             output.buffer(kBufferFrames, false);
             output.buffer(kBufferFrames, false);
         },
         DecoderStep::OutputIdle},
        {"TheLastTrackStopped", playingOnARunningOutput,
         [](TrackMixer& mixer, OutputDriver&, Stream stream) { mixer.stop(stream); }, DecoderStep::OutputIdle},
        {"TheLastTrackReleased", playingOnARunningOutput,
         [](TrackMixer& mixer, OutputDriver&, Stream stream) { mixer.release(stream); }, DecoderStep::OutputIdle},
        // play() of an ended track starts the output, and nothing plays.
        {"TheOutputStartedForNothing", nothing,
         [](TrackMixer& mixer, OutputDriver&, Stream) { mixer.setOutputRunning(true); }, DecoderStep::OutputIdle},
        {"Finishing", nothing, [](TrackMixer& mixer, OutputDriver&, Stream) { mixer.finish(); }, DecoderStep::Finished},
    };
    return cases;
}

class WaitingDecoder : public ::testing::TestWithParam<WakeCase> {};

TEST_P(WaitingDecoder, Wakes)
{
    TrackMixer mixer(kOutputRate, kOutputChannels);
    OutputDriver output(mixer);
    const Stream stream = GetParam().prepare(mixer, output);
    auto step = std::async(std::launch::async, [&] { return mixer.waitForWorkAndDecode(); });
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // generous
    // Asleep first, so that nothing but the wake can get it going.
    while (!mixer.decoderWaiting() && std::chrono::steady_clock::now() < patience) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(mixer.decoderWaiting()) << "the decoding thread found something to do without the wake";

    GetParam().wake(mixer, output, stream);
    if (step.wait_until(patience) != std::future_status::ready) {
        mixer.finish();
        FAIL() << "the decoding thread slept on";
    }
    EXPECT_EQ(step.get(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(By, WaitingDecoder, ::testing::ValuesIn(wakeCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::audio::backend
