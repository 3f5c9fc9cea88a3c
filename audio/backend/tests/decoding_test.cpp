// Opening files: the exact length of every format, content before name,
// and a clear error code for every file that cannot be played.

#include "audio/backend/mpeg_probe.h"
#include "audio/backend/sdl_audio_library.h"
#include "audio_fixtures.h"
#include "core/tests/portable_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

namespace velmora::audio {
namespace {

using namespace velmora::audio::testing;

// 30001 is 26 * 1152 + 49, and also 78 * 384 + 49, so a length rounded to whole MPEG frames cannot
// pass for the exact one.
constexpr std::int64_t kFrames = 30001;  // no multiple of any MPEG frame size

// The library with its output open (SDL's dummy driver in the test runs).
class OpenLibrary : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a library without an output.
    void SetUp() override { ASSERT_TRUE(library.init(44100)) << library.errorText(); }
    SdlAudioLibrary library{SdlAudioOptions{.fallBackToDummy = true}};
};

// --- exact lengths ------------------------------------------------------------

struct LengthCase {
    std::string name;
    std::function<std::string()> make;  // the file, "" when it could not be made
    // The file's own rate, not the output's: the expected seconds are `expectedFrames` divided by
    // it.
    int rate;
    // The frames a listener hears: the source's count where the format
    // keeps it, else what a full decode yields.
    std::function<std::int64_t(const std::string&)> expectedFrames;
};

std::string cbrMp3()
{
    return toolMade(toneWav(kFrames, 44100, 2), "cbr.mp3", "lame --quiet -b 128 {in} {out}");
}

// Half a second of silence, then noise: the first frames are the smallest a
// variable bit rate allows, so a length guessed from them is far off.
std::string untaggedVbrMp3()
{
    const std::string source = fixtureDir().file("vbr_source.wav");
    // The source is made once and found again by later calls. The `pad` puts 22050 samples of
    // silence in front of the three seconds of noise, 154350 frames together.
    if (!std::filesystem::exists(source) && !makeToneWav(source, 3 * 44100, 44100, 2, "pinknoise pad 22050s")) {
        return "";
    }
    // `-V 4` asks for a variable bit rate, and `-t` leaves out the tag that would state the frame
    // count.
    return toolMade(source, "vbr_untagged.mp3", "lame --quiet -V 4 --noreplaygain -t {in} {out}");
}

std::int64_t sourceFrames(const std::string&)
{
    return kFrames;
}

const std::vector<LengthCase>& lengthCases()
{
    // The cases hold functions rather than paths, so listing the tests makes no files; each file
    // is made when its own test runs. Being local to the function, the list is built on first use
    // and does not depend on the order in which globals are initialized.
    static const std::vector<LengthCase> cases{
        {"Wav", [] { return toneWav(kFrames, 44100, 2); }, 44100, sourceFrames},
        {"WavMono22050", [] { return toneWav(12345, 22050, 1); }, 22050,
         [](const std::string&) { return std::int64_t{12345}; }},
        {"Aiff", [] { return soxMade(toneWav(kFrames, 48000, 2), "tone.aiff"); }, 48000, sourceFrames},
        {"Flac", [] { return soxMade(toneWav(kFrames, 44100, 1), "tone.flac"); }, 44100, sourceFrames},
        {"OggVorbis", [] { return soxMade(toneWav(kFrames, 44100, 2), "tone.ogg"); }, 44100, sourceFrames},
        {"Mp3CbrWithInfoFrame", cbrMp3, 44100, sourceFrames},
        {"Mp3WithId3v2Tag",
         [] {
             // The padded tag puts some 3000 bytes before the first MPEG frame. The expected
             // length stays that of the source, so the tag must not be counted as audio.
             return toolMade(toneWav(kFrames, 44100, 2), "id3.mp3",
                             "lame --quiet -b 128 --id3v2-only --tt Ansage --pad-id3v2-size 3000 {in} {out}");
         },
         44100, sourceFrames},
        {"Mp3UntaggedVbr", untaggedVbrMp3, 44100, mpg123DecodedFrames},
        {"Mp2", [] { return toolMade(toneWav(kFrames, 44100, 2), "tone.mp2", "twolame --quiet {in} {out}"); }, 44100,
         mpg123DecodedFrames},
        {"Mp1",
         [] {
             const std::string path = fixtureDir().file("tone.mp1");
             writeMp1(path, 125);
             return path;
         },
         48000, [](const std::string&) { return std::int64_t{125 * 384}; }},
        {"Mp3NamedWav", [] { return toolMade(cbrMp3(), "really_an_mp3.wav", "cp {in} {out}"); }, 44100, sourceFrames},
        {"WavNamedMp3", [] { return toolMade(toneWav(kFrames, 44100, 2), "really_a_wav.mp3", "cp {in} {out}"); }, 44100,
         sourceFrames},
    };
    return cases;
}

// OpenLibrary already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ExactLength : public OpenLibrary, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ExactLength, IsKnownAtOnceAndMatchesTheFramesThatPlay)
{
    const LengthCase& c = GetParam();
    const std::string path = c.make();
    // Without this stop, a missing audio tool would show up as a file that cannot be opened.
    ASSERT_FALSE(path.empty()) << "could not make the " << c.name << " file";

    const auto stream = library.createStream(path);
    ASSERT_NE(stream, 0u) << library.errorText();
    EXPECT_EQ(library.errorCode(), kOk);
    // The comparison below is exact, without tolerance. It holds when the library also divides the
    // whole frame count by the rate once in double precision, as in 12345 / 22050; summing up
    // piece lengths could round differently.
    const double expected = static_cast<double>(c.expectedFrames(path)) / static_cast<double>(c.rate);
    EXPECT_EQ(library.lengthSeconds(stream), expected);
    EXPECT_EQ(library.positionSeconds(stream), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExactLength, ::testing::ValuesIn(lengthCases()),
                         [](const auto& info) { return info.param.name; });

// The length of an MPEG file without a frame count only comes out right by
// scanning it: make sure the fixtures really lack the count, and that
// without the scan the stated length would be wrong.
TEST(UntaggedMpeg, FixturesHaveNoFrameCountAndNeedTheScan)
{
    const std::string vbr = untaggedVbrMp3();
    const std::string cbr = cbrMp3();
    ASSERT_FALSE(vbr.empty());
    ASSERT_FALSE(cbr.empty());

    const auto probe = [](const std::string& path) { return backend::probeContent(readBytes(path), false, true); };
    EXPECT_EQ(probe(vbr).kind, backend::ContentKind::Mpeg);
    EXPECT_FALSE(probe(vbr).hasLengthTag);
    EXPECT_EQ(probe(cbr).kind, backend::ContentKind::Mpeg);
    EXPECT_TRUE(probe(cbr).hasLengthTag);

    const std::int64_t decoded = mpg123DecodedFrames(vbr);
    EXPECT_NE(mpg123LengthWithoutScan(vbr), decoded) << "the VBR fixture would pass without a scan";
    // The decoder hears the encoder's delay and padding too: whole frames.
    EXPECT_GE(decoded, 3 * 44100 + 22050);
    // The source's 154350 frames are 133 MPEG frames and 1134 samples over, so a multiple of 1152
    // can only come from counting whole MPEG frames.
    EXPECT_EQ(decoded % 1152, 0);
}

// --- files that cannot be played ----------------------------------------------

struct FailureCase {
    std::string name;
    // May return "" on purpose, so unlike in the length tests an empty path is not stopped before
    // the library sees it.
    std::function<std::string()> make;
    int expectedCode;
};

std::string randomBytes(const std::string& name)
{
    const std::string path = fixtureDir().file(name);
    // The seed is fixed and the generator's sequence is set by the C++ standard, so every run gets
    // the same bytes. The two random files therefore differ in name alone.
    std::mt19937 random(4711);
    std::vector<std::uint8_t> bytes(16 * 1024);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    writeBytes(path, bytes);
    return path;
}

const std::vector<FailureCase>& failureCases()
{
    // Three codes are told apart: kFileOpen when there is no file to read, kNoAudio when there is
    // nothing to play in it, and kFileFormat when its content is not a usable audio format.
    static const std::vector<FailureCase> cases{
        {"EmptyName", [] { return std::string(); }, kFileOpen},
        {"MissingFile", [] { return fixtureDir().file("no_such_track.wav"); }, kFileOpen},
        {"Folder", [] { return fixtureDir().path().string(); }, kFileOpen},
        {"EmptyFile",
         [] {
             writeBytes(fixtureDir().file("empty.mp3"), {});
             return fixtureDir().file("empty.mp3");
         },
         kNoAudio},
        {"WavWithoutFrames",
         [] { return toolMade(toneWav(100, 44100, 1), "no_frames.wav", "sox -V1 {in} {out} trim 0 0"); }, kNoAudio},
        {"RandomBytesNamedMp3", [] { return randomBytes("random.mp3"); }, kFileFormat},
        {"RandomBytesNamedWav", [] { return randomBytes("random.wav"); }, kFileFormat},
        {"PlainText",
         [] {
             const std::string path = fixtureDir().file("notes.ogg");
             const std::string text = "These are not the sounds you are looking for.\n";
             writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
             return path;
         },
         kFileFormat},
        {"WavCutInItsHeader", [] { return truncatedCopy(toneWav(kFrames, 44100, 2), "cut.wav", 30); }, kFileFormat},
        {"FlacCutInItsHeader",
         [] { return truncatedCopy(soxMade(toneWav(kFrames, 44100, 1), "tone.flac"), "cut.flac", 40); }, kFileFormat},
        {"OggCutInItsHeader",
         [] { return truncatedCopy(soxMade(toneWav(kFrames, 44100, 2), "tone.ogg"), "cut.ogg", 60); }, kFileFormat},
        {"Mp3CutInItsFirstFrame", [] { return truncatedCopy(cbrMp3(), "cut.mp3", 200); }, kFileFormat},
    };
    return cases;
}

class UnplayableFile : public OpenLibrary, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UnplayableFile, FailsWithItsCode)
{
    const FailureCase& c = GetParam();
    const std::string path = c.make();

    EXPECT_EQ(library.createStream(path), 0u);
    EXPECT_EQ(library.errorCode(), c.expectedCode) << library.errorText();
    EXPECT_FALSE(library.errorText().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UnplayableFile, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return info.param.name; });

TEST(UnreadableFile, FailsAsUnopenable)
{
    // Permission bits do not keep root from reading, so the file would open and the test would
    // fail for no reason in the library.
    if (velmora::testing::running_as_root()) {
        GTEST_SKIP() << "running as root: every file is readable";
    }
    const std::string path = fixtureDir().file("locked.wav");
    // Written before the permissions are taken away, and not left empty, since an empty file has a
    // code of its own.
    writeBytes(path, {'R', 'I', 'F', 'F'});
    std::filesystem::permissions(path, std::filesystem::perms::none);
    SdlAudioLibrary library{SdlAudioOptions{.fallBackToDummy = true}};
    ASSERT_TRUE(library.init(44100));

    EXPECT_EQ(library.createStream(path), 0u);
    EXPECT_EQ(library.errorCode(), kFileOpen);
}

// --- the output and the handles ---------------------------------------------

TEST(ClosedOutput, RefusesStreams)
{
    SdlAudioLibrary library;
    // The file need not exist: the closed output is reported before the path matters, otherwise
    // the code would be kFileOpen.
    EXPECT_EQ(library.createStream(fixtureDir().file("whatever.wav")), 0u);
    EXPECT_EQ(library.errorCode(), kNoOutput);
}

TEST_F(OpenLibrary, OpeningTwiceFails)
{
    EXPECT_FALSE(library.init(44100));
    EXPECT_EQ(library.errorCode(), kAlreadyOpen);
    EXPECT_GT(library.outputFrequency(), 0) << "the first output stays open";
}

TEST_F(OpenLibrary, HandlesThatAreNoStreamsAreRefusedEverywhere)
{
    const std::string wav = toneWav(1000, 44100, 1);
    ASSERT_FALSE(wav.empty()) << "sox could not make the file";
    const auto released = library.createStream(wav);
    ASSERT_NE(released, 0u);
    ASSERT_TRUE(library.release(released));

    // The value that stands for failure, a handle that was valid until its release, and a number
    // that was never handed out.
    for (const AudioLibrary::Stream handle : {AudioLibrary::Stream{0}, released, AudioLibrary::Stream{12345}}) {
        SCOPED_TRACE(handle);
        EXPECT_FALSE(library.play(handle, true));
        EXPECT_EQ(library.errorCode(), kBadHandle);
        EXPECT_FALSE(library.stop(handle));
        EXPECT_EQ(library.errorCode(), kBadHandle);
        EXPECT_FALSE(library.release(handle));
        EXPECT_EQ(library.errorCode(), kBadHandle);
        // Failure is a negative number because 0.0 is a real answer, as the position of a stream
        // that has not started.
        EXPECT_LT(library.lengthSeconds(handle), 0.0);
        EXPECT_EQ(library.errorCode(), kBadHandle);
        EXPECT_LT(library.positionSeconds(handle), 0.0);
        EXPECT_EQ(library.errorCode(), kBadHandle);
    }
}

TEST_F(OpenLibrary, ASuccessfulCallClearsTheErrorCode)
{
    const std::string wav = toneWav(1000, 44100, 1);
    ASSERT_FALSE(wav.empty()) << "sox could not make the file";
    // Puts an error in place first, so that the cleared code and text below are the work of the
    // successful call.
    EXPECT_EQ(library.createStream(""), 0u);
    ASSERT_EQ(library.errorCode(), kFileOpen);

    const auto stream = library.createStream(wav);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(library.errorCode(), kOk);
    EXPECT_TRUE(library.errorText().empty());
    // The first stream of this file is still open, so the handle cannot be derived from the path
    // alone.
    EXPECT_NE(library.createStream(wav), stream) << "every stream has its own handle";
}

}  // namespace
}  // namespace velmora::audio
