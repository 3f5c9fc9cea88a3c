// A track's peaks: computed from the decoders, kept in the cache, and
// found there on the second open.

#include "audio/backend/tests/audio_fixtures.h"
#include "waveform/peak_cache.h"
#include "waveform/peak_job.h"
#include "waveform/peaks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora::waveform {
namespace {

using audio::testing::TempDir;

TEST(PeakBuilder, EveryLevelHoldsTheLowestAndHighestOfItsColumns)
{
    // A ramp of 1000 frames from -1 to about +1 on the left, silence on the right.
    std::vector<float> samples;
    for (int frame = 0; frame < 1000; ++frame) {
        samples.push_back(-1.0f + 2.0f * float(frame) / 1000.0f);
        samples.push_back(0.0f);
    }
    PeakBuilder builder(8000, 2);
    builder.add(samples.data(), 600);  // in two blocks that split a column
    builder.add(samples.data() + 1200, 400);
    const Peaks peaks = builder.finish();
    EXPECT_EQ(peaks.frames, 1000);
    EXPECT_EQ(peaks.sampleRate, 8000);
    ASSERT_EQ(peaks.levels.size(), 4u);
    ASSERT_EQ(peaks.levels[0].columns.size(), 4u);                 // 256, 256, 256 and 232 frames
    EXPECT_EQ(peaks.levels[0].columns[0], (PeakColumn{-127, 0}));  // silence counts as 0
    EXPECT_EQ(peaks.levels[0].columns[3].high, 127);
    for (std::size_t level = 1; level < 4; ++level) {
        ASSERT_EQ(peaks.levels[level].columns.size(), 1u);
        EXPECT_EQ(peaks.levels[level].columns[0], (PeakColumn{-127, 127})) << level;
    }
    EXPECT_EQ(peaks.bytes(), 7 * sizeof(PeakColumn));
    EXPECT_EQ(peaks.span(0, 256), (PeakColumn{-127, 0}));
    EXPECT_EQ(peaks.span(0, 1000), (PeakColumn{-127, 127}));
    EXPECT_EQ(peaks.span(900, 900), PeakColumn{});
}

TEST(Peaks, ComputedFromATrackWithProgressAndCancellable)
{
    const std::string wav = audio::testing::toneWav(44100, 44100, 1);
    std::vector<double> progress;
    const PeakComputation computed = compute_peaks(wav, [&](double fraction) {
        progress.push_back(fraction);
        return true;
    });
    ASSERT_TRUE(computed.peaks) << computed.message;
    EXPECT_EQ(computed.peaks->frames, 44100);
    EXPECT_DOUBLE_EQ(computed.peaks->seconds(), 1.0);
    EXPECT_EQ(computed.peaks->levels[0].columns.size(), (44100u + 255) / 256);
    const PeakColumn whole = computed.peaks->span(0, 44100);
    EXPECT_LT(whole.low, -40);  // the tone is at about half of full scale
    EXPECT_GT(whole.high, 40);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    const PeakComputation cancelled = compute_peaks(wav, [](double) { return false; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.peaks);

    const PeakComputation missing = compute_peaks("/no/such/track.wav");
    EXPECT_FALSE(missing.peaks);
    EXPECT_FALSE(missing.message.empty());
}

TEST(PeakCache, TheSecondOpenReadsTheCache)
{
    TempDir cacheFolder;
    const std::string wav = audio::testing::toneWav(22050, 44100, 2);
    const PeakCache cache(cacheFolder.path() / "peaks");

    PeakJob first(wav, cache);
    first.wait();
    ASSERT_TRUE(first.result().peaks) << first.result().message;
    EXPECT_FALSE(first.fromCache());
    EXPECT_TRUE(std::filesystem::exists(cache.fileFor(wav)));

    PeakJob second(wav, cache);
    second.wait();
    EXPECT_TRUE(second.fromCache());
    ASSERT_TRUE(second.result().peaks);
    EXPECT_EQ(*second.result().peaks, *first.result().peaks);
    EXPECT_DOUBLE_EQ(second.progress(), 1.0);

    PeakJob uncached(wav, std::nullopt);
    uncached.wait();
    EXPECT_FALSE(uncached.fromCache());
}

TEST(PeakCache, AChangedTrackOrADamagedFileIsDecodedAnew)
{
    TempDir folder;
    const std::string wav = folder.file("track.wav");
    ASSERT_TRUE(audio::testing::makeToneWav(wav, 4410, 44100, 1));
    const PeakCache cache(folder.path() / "cache");
    const std::optional<TrackKey> key = track_key(wav);
    ASSERT_TRUE(key);
    const Peaks peaks = *compute_peaks(wav).peaks;
    ASSERT_TRUE(cache.store(*key, peaks));
    EXPECT_EQ(cache.load(*key), peaks);

    // Another size or time, or another path with the same file name: not these peaks.
    TrackKey changed = *key;
    changed.size += 1;
    EXPECT_FALSE(cache.load(changed));
    changed = *key;
    changed.modified += 1;
    EXPECT_FALSE(cache.load(changed));

    // Every byte of the file matters; a short or foreign file is no cache.
    const std::string bytes = peak_file_bytes(*key, peaks);
    EXPECT_EQ(peaks_from_file_bytes(bytes, *key), peaks);
    for (std::size_t at : {std::size_t(0), std::size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        std::string damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x40);
        EXPECT_FALSE(peaks_from_file_bytes(damaged, *key)) << at;
    }
    EXPECT_FALSE(peaks_from_file_bytes(bytes.substr(0, bytes.size() - 9), *key));
    EXPECT_FALSE(peaks_from_file_bytes("", *key));
    EXPECT_FALSE(peaks_from_file_bytes(std::string(4096, 'x'), *key));

    // A job over a damaged cache file decodes and writes it whole again.
    std::ofstream(cache.fileFor(wav), std::ios::binary | std::ios::trunc) << "rubbish";
    PeakJob job(wav, cache);
    job.wait();
    EXPECT_FALSE(job.fromCache());
    EXPECT_EQ(cache.load(*key), peaks);
}

TEST(PeakJob, ACancelledJobEndsWithoutPeaksAndStoresNothing)
{
    TempDir folder;
    const std::string wav = audio::testing::toneWav(44100 * 20, 44100, 2);
    const PeakCache cache(folder.path());
    PeakJob job(wav, cache);
    job.cancel();
    job.wait();
    EXPECT_TRUE(job.done());
    if (job.result().cancelled) {
        EXPECT_FALSE(job.result().peaks);
        EXPECT_FALSE(std::filesystem::exists(cache.fileFor(wav)));
    }
}

}  // namespace
}  // namespace velmora::waveform
