// What the change-moment editor costs for hour-long tracks, in real time
// on this machine (one run each, not a benchmark loop: each takes seconds):
//   - decoding a 60-minute WAV and MP3 once, as the player would, and
//     computing its peaks (which decodes it once too): the ratio tells what
//     the peaks add to the decoding;
//   - the peaks' size in memory and in the cache, per hour of audio;
//   - the editor's first paint of a track whose peaks are cached (goal:
//     at most 100 ms from opening the dialog).
//
// The tracks are those of audio_stream_bench, in the fixture folder
// (VELMORA_BENCH_FIXTURES in the environment, else the build folder's
// bench-fixtures); missing ones are made with sox and lame.

#include "app/change_moment_editor.h"
#include "app/waveform_view.h"
#include "audio/backend/track_decoder.h"
#include "waveform/peak_cache.h"
#include "waveform/peaks.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::filesystem::path fixture_folder()
{
    if (const char* folder = std::getenv("VELMORA_BENCH_FIXTURES"))
        return folder;
    return VELMORA_BENCH_FIXTURES;
}

// `name` in the fixture folder, made by `command` when missing ({out}: the
// file, {wav}: the 60-minute WAV, made first).
std::string fixture(const std::string& name, const std::string& command)
{
    const std::filesystem::path folder = fixture_folder();
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / name;
    if (!std::filesystem::exists(file)) {
        const std::filesystem::path partial = folder / ("partial." + name);
        std::string line = command;
        line.replace(line.find("{out}"), 5, "'" + partial.string() + "'");
        if (const std::size_t wav = line.find("{wav}"); wav != std::string::npos)
            line.replace(wav, 5, "'" + (folder / "narration_60min.wav").string() + "'");
        std::fprintf(stderr, "making a fixture: %s\n", line.c_str());
        if (std::system(line.c_str()) != 0)
            return "";
        std::filesystem::rename(partial, file);
    }
    return file.string();
}

// One pass over the whole track, as the player decodes it.
double decode_once(const std::string& path)
{
    const Clock::time_point start = Clock::now();
    velmora::audio::backend::DecoderOpening opening = velmora::audio::backend::openTrackDecoder(path);
    if (!opening.decoder)
        return -1;
    std::vector<float> block(8192 * std::size_t(opening.decoder->channels()));
    while (opening.decoder->read(block.data(), 8192) > 0) {
    }
    return seconds_since(start);
}

void measure(const char* label, const std::string& path, const std::filesystem::path& cacheFolder)
{
    if (path.empty()) {
        std::printf("%-18s cannot be made (sox and lame on PATH?)\n", label);
        return;
    }
    const double decoding = decode_once(path);
    const Clock::time_point start = Clock::now();
    const velmora::waveform::PeakComputation computed = velmora::waveform::compute_peaks(path);
    const double peaks = seconds_since(start);
    if (!computed.peaks) {
        std::printf("%-18s no peaks: %s\n", label, computed.message.c_str());
        return;
    }
    const double hours = computed.peaks->seconds() / 3600.0;
    const velmora::waveform::PeakCache cache(cacheFolder);
    const velmora::waveform::TrackKey key = *velmora::waveform::track_key(path);
    cache.store(key, *computed.peaks);
    const auto cacheBytes = std::filesystem::file_size(cache.fileFor(path));
    std::printf("%-18s %5.1f min: decoding once %6.2f s, peaks %6.2f s (%.2f x decoding); "
                "peaks %.2f MB per hour in memory, cache file %.2f MB per hour\n",
                label, computed.peaks->seconds() / 60, decoding, peaks, peaks / decoding,
                double(computed.peaks->bytes()) / hours / 1e6, double(cacheBytes) / hours / 1e6);
}

// Opening the dialog on a cached track until its waveform has been painted.
void first_paint(const char* label, const std::string& path, const std::filesystem::path& cacheFolder)
{
    constexpr int kRuns = 5;
    double worst = 0.0, total = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        velmora::show::ChangeMomentSheet sheet{1, 21, path, {"60", "120", "600", "1200", "1800", "3000"}};
        const Clock::time_point start = Clock::now();
        velmora::app::ChangeMomentEditor editor(sheet, velmora::schedule::TextLanguage::English, cacheFolder);
        editor.show();
        if (!editor.waitUntilReady(60000) || !editor.peaksFromCache()) {
            std::printf("%-18s the cache was not used\n", label);
            return;
        }
        editor.findChild<velmora::app::WaveformView*>()->repaint();
        const double took = seconds_since(start);
        worst = std::max(worst, took);
        total += took;
    }
    std::printf("%-18s first paint with cached peaks: %.1f ms on average, %.1f ms at worst (%d runs)\n", label,
                total / kRuns * 1000, worst * 1000, kRuns);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir cacheFolder;
    const std::filesystem::path cache = cacheFolder.path().toStdString();
    const std::string wav = fixture("narration_60min.wav", "sox -V1 -R -r 44100 -c 2 -n -b 16 {out} synth 3600 "
                                                           "pinknoise tremolo 0.05 80 gain -8");
    const std::string mp3 = fixture("narration_60min_cbr.mp3", "lame --quiet -b 128 {wav} {out}");
    const std::string untagged =
        fixture("narration_60min_vbr_untagged.mp3", "lame --quiet -V 4 --noreplaygain -t {wav} {out}");
    measure("WAV", wav, cache);
    measure("MP3 128k", mp3, cache);
    measure("MP3 VBR untagged", untagged, cache);
    first_paint("WAV", wav, cache);
    first_paint("MP3 128k", mp3, cache);
    return 0;
}
