/*
 * Makes audio files for the tests by running command line tools or by writing the bytes directly,
 * and measures them with libmpg123. The fixture makers that return a path share one temporary
 * folder; those that run a recipe go through madeOnce(), which reuses a file already there under
 * that name. A failed recipe gives an empty path, and the makers that take a source turn an empty
 * or unreadable source into another empty path, so a chain of steps can be checked at its end.
 */
#include "audio_fixtures.h"

#include "core/tests/portable_test_support.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace velmora::audio::testing {

bool runCommand(const std::string& commandLine)
{
    // std::system() gives the shell's wait status, which is 0 only for a normal exit with code 0;
    // a missing tool therefore counts as failure too.
    return std::system(commandLine.c_str()) == 0;
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

TempDir::TempDir() : path_(velmora::testing::make_temp_folder("velmora-audio")) {}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

bool makeToneWav(const std::string& path, std::int64_t frames, int rate, int channels, const std::string& content)
{
    // The rate goes before -n too: sox counts the "s" duration at the input
    // rate. -R keeps the dither repeatable, the gain keeps it from clipping.
    const std::string r = std::to_string(rate);
    const std::string c = std::to_string(channels);
    // `content` goes in unquoted so that the shell splits it into several synth arguments; only
    // the path is quoted.
    return runCommand("sox -V1 -R -r " + r + " -c " + c + " -n -b 16 " + shellQuoted(path) + " synth " +
                      std::to_string(frames) + "s " + content + " gain -6");
}

bool soxConvert(const std::string& from, const std::string& to)
{
    return runCommand("sox -V1 -R " + shellQuoted(from) + " " + shellQuoted(to));
}

namespace {

// Appends bit fields to a byte vector, highest bit first, across byte borders. The vector must
// outlive the writer and get no bytes from elsewhere meanwhile, since used_ alone decides when a
// new byte starts. Putting 3 in 4 bits into an empty vector gives 0x30; 12 in 4 bits then makes it
// 0x3C.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void put(std::uint32_t value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit) {
            if (used_ % 8 == 0) {
                bytes_.push_back(0);
            }
            if ((value >> bit) & 1U) {
                bytes_.back() |= static_cast<std::uint8_t>(0x80U >> (used_ % 8));
            }
            ++used_;
        }
    }

private:
    std::vector<std::uint8_t>& bytes_;
    std::size_t used_ = 0;
};

}  // namespace

void writeMp1(const std::string& path, int frameCount)
{
    constexpr std::size_t kFrameBytes = 128;  // 12 * 128000 / 48000 slots of 4 bytes
    constexpr int kToneSubband = 1;
    std::vector<std::uint8_t> stream;
    for (int frame = 0; frame < frameCount; ++frame) {
        std::vector<std::uint8_t> bytes;
        BitWriter writer(bytes);
        // Sync, MPEG-1, layer I, no CRC; 128 kbit/s, 48000 Hz, no padding;
        // single channel, no emphasis.
        writer.put(0xFFFF44C0U, 32);
        for (int subband = 0; subband < 32; ++subband) {
            writer.put(subband == kToneSubband ? 3U : 0U, 4);  // 4 bits a sample in one subband
        }
        writer.put(20, 6);  // its scale factor: quiet
        for (int sample = 0; sample < 12; ++sample) {
            // The codes 3 and 12 lie equally far from the middle of the range 0 to 15, so the
            // subband swings around zero instead of holding a constant level.
            writer.put(sample % 2 == 0 ? 0x3U : 0xCU, 4);
        }
        // Header, allocations, scale factor and samples take 32 + 128 + 6 + 48 = 214 bits, or 27
        // bytes; zeros fill the rest, because the next header must start exactly 128 bytes after
        // this one.
        bytes.resize(kFrameBytes, 0);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    writeBytes(path, stream);
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, which truncatedCopy() then refuses as
    // too short.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Owns one libmpg123 handle with an open file. Copying is deleted because two destructors would
// close and delete the same handle.
struct Mpg123 {
    mpg123_handle* handle = nullptr;
    explicit Mpg123(const std::string& path)
    {
        mpg123_init();
        handle = mpg123_new(nullptr, nullptr);
        // Set before the file is opened, so that the encoder's delay and padding, where the file
        // states them, are left out of the lengths and the decoded output.
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
        if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
            throw std::runtime_error("libmpg123 cannot open " + path);
        }
    }
    ~Mpg123()
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
    Mpg123(const Mpg123&) = delete;
    Mpg123& operator=(const Mpg123&) = delete;
};

}  // namespace

std::int64_t mpg123DecodedFrames(const std::string& path)
{
    Mpg123 decoder(path);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(decoder.handle, &rate, &channels, &encoding);
    // Bytes per frame across all channels: 16-bit stereo gives 2 * 2 = 4, so 4608 decoded bytes
    // are 1152 frames.
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * mpg123_encsize(encoding);
    std::vector<unsigned char> buffer(64 * 1024);
    std::int64_t bytes = 0;
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(decoder.handle, buffer.data(), buffer.size(), &done);
        // Added before the result is looked at, since the call that ends the loop may still have
        // delivered data.
        bytes += static_cast<std::int64_t>(done);
        // A new format is only an announcement and reading goes on; the end of the file and errors
        // both end the count, so a damaged file yields what was decoded up to there.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            break;
        }
    }
    return bytes / frameBytes;
}

std::int64_t mpg123LengthWithoutScan(const std::string& path)
{
    Mpg123 decoder(path);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(decoder.handle, &rate, &channels, &encoding);
    return mpg123_length(decoder.handle);
}

}  // namespace velmora::audio::testing

namespace velmora::audio::testing {

const TempDir& fixtureDir()
{
    // Built on the first call and destroyed at normal process exit, which removes the folder.
    static const TempDir dir;
    return dir;
}

namespace {

// Makes `name` with `recipe` unless an earlier test has; "" on failure.
template <typename Recipe>
std::string madeOnce(const std::string& name, Recipe recipe)
{
    const std::string path = fixtureDir().file(name);
    // Only the name is compared, so two recipes under one name would share the first one's file;
    // toneWav() puts all its parameters into the name for this reason.
    if (std::filesystem::exists(path)) {
        return path;
    }
    if (!recipe(path) || !std::filesystem::exists(path)) {
        // A half-written file must go, or the next call would find it and take it for a finished
        // one.
        std::filesystem::remove(path);
        return "";
    }
    return path;
}

std::string replaced(std::string text, const std::string& key, const std::string& value)
{
    // The search resumes behind the inserted text, so a value that contains the key is not
    // replaced again and the loop ends.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

}  // namespace

std::string toneWav(std::int64_t frames, int rate, int channels)
{
    const std::string name =
        "tone_" + std::to_string(frames) + "_" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav";
    return madeOnce(name, [&](const std::string& path) { return makeToneWav(path, frames, rate, channels); });
}

std::string soxMade(const std::string& source, const std::string& name)
{
    return madeOnce(name, [&](const std::string& path) { return !source.empty() && soxConvert(source, path); });
}

std::string toolMade(const std::string& source, const std::string& name, const std::string& command)
{
    return madeOnce(name, [&](const std::string& path) {
        return !source.empty() &&
               runCommand(replaced(replaced(command, "{in}", shellQuoted(source)), "{out}", shellQuoted(path)));
    });
}

std::string truncatedCopy(const std::string& source, const std::string& name, std::size_t bytes)
{
    return madeOnce(name, [&](const std::string& path) {
        auto content = readBytes(source);
        // The copy must be strictly shorter than its source, otherwise nothing would be cut off
        // and the test would get a whole file.
        if (content.size() <= bytes) {
            return false;
        }
        content.resize(bytes);
        writeBytes(path, content);
        return true;
    });
}

}  // namespace velmora::audio::testing

// libsndfile 1.2.0 does not free the Vorbis header state when an Ogg file
// ends inside its headers (the "cut in its header" case): a leak in the
// library, not here. The leak checker of sanitizer builds reads this list.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

namespace velmora::audio::testing {

namespace {

// Filled in place: growing a vector step by step trips false
// -Wstringop-overflow and -Warray-bounds warnings of GCC 12 at -O3.
void setLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        // Takes the lowest byte first and drops whatever does not fit in `size` bytes: 0x0102 in 2
        // bytes is stored as 02 01. The target bytes must already exist.
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void setTag(std::vector<std::uint8_t>& bytes, std::size_t at, const char* tag)
{
    std::copy(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::vector<std::uint8_t> pcmWavBytes(int channels, int rate, std::int64_t frames)
{
    constexpr std::size_t kHeaderBytes = 44;
    const std::uint64_t blockAlign = 2 * static_cast<std::uint64_t>(channels);
    const std::uint64_t dataBytes = blockAlign * static_cast<std::uint64_t>(frames);
    std::vector<std::uint8_t> bytes(kHeaderBytes + dataBytes);
    setTag(bytes, 0, "RIFF");
    // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36 on top of the data.
    // For 100 stereo frames the data takes 400 bytes, this field says 436 and the vector holds
    // 444.
    setLittleEndian(bytes, 4, 36 + dataBytes, 4);
    setTag(bytes, 8, "WAVE");
    setTag(bytes, 12, "fmt ");
    setLittleEndian(bytes, 16, 16, 4);
    setLittleEndian(bytes, 20, 1, 2);  // PCM
    setLittleEndian(bytes, 22, static_cast<std::uint64_t>(channels), 2);
    setLittleEndian(bytes, 24, static_cast<std::uint64_t>(rate), 4);
    setLittleEndian(bytes, 28, static_cast<std::uint64_t>(rate) * blockAlign, 4);
    setLittleEndian(bytes, 32, blockAlign, 2);
    setLittleEndian(bytes, 34, 16, 2);
    setTag(bytes, 36, "data");
    setLittleEndian(bytes, 40, dataBytes, 4);
    for (std::uint64_t sample = 0; sample < dataBytes / 2; ++sample) {
        // The ramp climbs in steps of 16 from 0 to 1008 and starts over every 64 samples, counted
        // across the interleaved channels.
        setLittleEndian(bytes, kHeaderBytes + 2 * sample, (sample % 64) * 16, 2);
    }
    return bytes;
}

std::string fixtureFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = fixtureDir().file(name);
    // Written on every call, unlike the files of madeOnce(), so a repeated name replaces the
    // earlier content.
    writeBytes(path, bytes);
    return path;
}

}  // namespace velmora::audio::testing
