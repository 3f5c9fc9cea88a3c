#pragma once
// Audio files for the tests, made at run time in a temporary folder with
// Debian's sox, lame and twolame (and, for MPEG layer I, which no Debian
// tool encodes, with a small writer of our own).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::audio::testing {

// Runs a command line through the shell; true when it exits with 0.
bool runCommand(const std::string& commandLine);

// Quotes `text` for the shell.
std::string shellQuoted(const std::string& text);

// A temporary folder that is removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A 16-bit WAV of `frames` frames of a 440 Hz tone, written by sox.
// `content` may replace the tone with other sox synth arguments.
bool makeToneWav(const std::string& path, std::int64_t frames, int rate, int channels,
                 const std::string& content = "sine 440");

// Converts with sox to the format its extension names (aiff, flac, ogg, ...).
bool soxConvert(const std::string& from, const std::string& to);

// An MPEG-1 layer I stream at 48000 Hz mono, 128 kbit/s: `frameCount` frames
// of 384 samples each carrying a quiet tone in one subband.
void writeMp1(const std::string& path, int frameCount);

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);

// The number of frames libmpg123 decodes from `path` (gapless), read to the
// end: what a player of the whole file hears.
std::int64_t mpg123DecodedFrames(const std::string& path);
// The length libmpg123 states right after opening, without scanning.
std::int64_t mpg123LengthWithoutScan(const std::string& path);

}  // namespace velmora::audio::testing

namespace velmora::audio::testing {

// The folder of files made for this test run, shared by all tests of the
// process and removed at its end.
const TempDir& fixtureDir();

// A 16-bit WAV tone of `frames` frames in the fixture folder, made once.
std::string toneWav(std::int64_t frames, int rate, int channels);

// `source` converted by sox into the fixture folder as `name`, made once.
std::string soxMade(const std::string& source, const std::string& name);

// Runs `command` (with {in} and {out} replaced by the quoted paths) to make
// `name` in the fixture folder from `source`, once.
std::string toolMade(const std::string& source, const std::string& name, const std::string& command);

// The first `bytes` bytes of `source` as `name` in the fixture folder.
std::string truncatedCopy(const std::string& source, const std::string& name, std::size_t bytes);

}  // namespace velmora::audio::testing

namespace velmora::audio::testing {

// A plain 16-bit PCM WAV as bytes: `frames` frames of a quiet ramp. The
// header states exactly what it is told, however absurd, so that files no
// encoder would write can be made.
std::vector<std::uint8_t> pcmWavBytes(int channels, int rate, std::int64_t frames);

// Writes `bytes` as `name` in the fixture folder and returns its path.
std::string fixtureFile(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace velmora::audio::testing
