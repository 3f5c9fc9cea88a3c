// What starting a track costs the engine thread, and what a playing track
// costs in memory, for hour-long narrations.
//
// Opening + starting is what the player's Playstream does: create the
// stream, play it from the start, ask its length. It blocks the engine
// thread, so it must stay short even for a 60-minute file; an MPEG file
// without a Xing/Info frame count has to be scanned for its exact length,
// which is the slowest case.
//
// The files are made on the first run (sox and lame on PATH) and kept in
// the fixture folder: VELMORA_BENCH_FIXTURES in the environment, else the
// build folder's bench-fixtures.

#include "audio/backend/sdl_audio_library.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <malloc.h>
#include <unistd.h>

namespace {

using velmora::audio::SdlAudioLibrary;
using velmora::audio::SdlAudioOptions;

constexpr int kMinutes = 60;

std::filesystem::path fixtureFolder()
{
    if (const char* folder = std::getenv("VELMORA_BENCH_FIXTURES")) {
        return folder;
    }
    return VELMORA_BENCH_FIXTURES;
}

bool run(const std::string& command)
{
    std::fprintf(stderr, "making a fixture: %s\n", command.c_str());
    return std::system(command.c_str()) == 0;
}

std::string quoted(const std::filesystem::path& path)
{
    std::string text(1, '\'');
    text.append(path.string());
    text.push_back('\'');
    return text;
}

// Makes `name` with `command` ({in}: the source narration, {out}: the file)
// unless it is already there; "" when it cannot be made.
std::string fixture(const std::string& name, const std::string& command)
{
    const std::filesystem::path folder = fixtureFolder();
    std::filesystem::create_directories(folder);
    const std::filesystem::path source = folder / "narration_60min.wav";
    if (!std::filesystem::exists(source)) {
        // Pink noise whose loudness swells and fades: a variable bit rate
        // encoder then really varies its frame sizes.
        const std::filesystem::path partial = folder / "narration_60min.partial.wav";
        if (!run("sox -V1 -R -r 44100 -c 2 -n -b 16 " + quoted(partial) + " synth " + std::to_string(kMinutes * 60) +
                 " pinknoise tremolo 0.05 80 gain -8")) {
            return "";
        }
        std::filesystem::rename(partial, source);
    }
    const std::filesystem::path target = folder / name;
    if (name == source.filename()) {
        return source.string();
    }
    if (!std::filesystem::exists(target)) {
        const std::filesystem::path partial = folder / ("partial." + name);
        std::string line = command;
        line.replace(line.find("{in}"), 4, quoted(source));
        line.replace(line.find("{out}"), 5, quoted(partial));
        if (!run(line)) {
            return "";
        }
        std::filesystem::rename(partial, target);
    }
    return target.string();
}

struct Track {
    const char* label;
    const char* name;
    const char* command;
};

const Track kTaggedMp3{"mp3_cbr_tagged", "narration_60min_cbr.mp3", "lame --quiet -b 128 {in} {out}"};
const Track kWav{"wav", "narration_60min.wav", ""};
const Track kOgg{"ogg_vorbis", "narration_60min.ogg", "sox -V1 {in} -C 4 -t ogg {out}"};
const Track kUntaggedVbrMp3{"mp3_vbr_untagged", "narration_60min_vbr_untagged.mp3",
                            "lame --quiet -V 4 --noreplaygain -t {in} {out}"};

// The output plays to SDL's dummy driver unless asked otherwise: the
// benchmark should not blast noise from the speakers.
SdlAudioLibrary& library()
{
    static SdlAudioLibrary* opened = [] {
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        auto* library = new SdlAudioLibrary(SdlAudioOptions{.fallBackToDummy = true});
        if (!library->init(44100)) {
            std::fprintf(stderr, "cannot open the output: %s\n", library->errorText().c_str());
            std::exit(1);
        }
        return library;
    }();
    return *opened;
}

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

void OpenAndStart(benchmark::State& state, const Track& track)
{
    const std::string path = fixture(track.name, track.command);
    if (path.empty()) {
        state.SkipWithError("the fixture cannot be made (sox and lame on PATH?)");
        return;
    }
    SdlAudioLibrary& audio = library();
    double length = 0.0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto stream = audio.createStream(path);
        audio.play(stream, true);
        length = audio.lengthSeconds(stream);
        const auto ended = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ended - started).count());
        if (stream == 0) {
            state.SkipWithError(audio.errorText().c_str());
            return;
        }
        audio.release(stream);
    }
    state.counters["length_s"] = length;
}

// Heap bytes in use: what the track has allocated, whether or not the
// allocator has pages of earlier tracks to reuse.
std::size_t heapBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

void MemoryWhilePlaying(benchmark::State& state, const Track& track)
{
    const std::string path = fixture(track.name, track.command);
    if (path.empty()) {
        state.SkipWithError("the fixture cannot be made (sox and lame on PATH?)");
        return;
    }
    SdlAudioLibrary& audio = library();
    long extraResident = 0;
    long extraHeap = 0;
    for (auto _ : state) {
        // Hand freed memory of earlier benchmarks back to the system, so
        // that the resident size grows with what this track needs.
        ::malloc_trim(0);
        const long residentBefore = residentBytes();
        const auto heapBefore = static_cast<long>(heapBytes());
        const auto stream = audio.createStream(path);
        audio.play(stream, true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            extraResident = std::max(extraResident, residentBytes() - residentBefore);
            extraHeap = std::max(extraHeap, static_cast<long>(heapBytes()) - heapBefore);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (audio.positionSeconds(stream) <= 0.0) {
            state.SkipWithError("the track did not play");
        }
        audio.release(stream);
    }
    state.counters["extra_rss_MiB"] = static_cast<double>(extraResident) / (1024.0 * 1024.0);
    state.counters["heap_MiB"] = static_cast<double>(extraHeap) / (1024.0 * 1024.0);
}

BENCHMARK_CAPTURE(OpenAndStart, mp3_cbr_tagged, kTaggedMp3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenAndStart, wav, kWav)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenAndStart, ogg_vorbis, kOgg)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenAndStart, mp3_vbr_untagged, kUntaggedVbrMp3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(MemoryWhilePlaying, mp3_cbr_tagged, kTaggedMp3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemoryWhilePlaying, wav, kWav)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemoryWhilePlaying, ogg_vorbis, kOgg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemoryWhilePlaying, mp3_vbr_untagged, kUntaggedVbrMp3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
