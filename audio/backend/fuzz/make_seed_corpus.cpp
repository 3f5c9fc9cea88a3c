// Writes the fuzzer's seed corpus: a small valid file of every format the
// console plays, and a few edge cases of what is accepted. Uses sox, lame
// and twolame; the MPEG layer I file comes from a writer of our own.
//
//   make_seed_corpus FOLDER

#include "audio/backend/tests/audio_fixtures.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace velmora::audio::testing;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto at = [&](const char* name) { return (folder / name).string(); };
    const std::string tone = at("tone.wav");  // a tenth of a second at 8 kHz

    const std::vector<std::pair<const char*, std::function<bool()>>> seeds{
        {"tone.wav", [&] { return makeToneWav(tone, 800, 8000, 1); }},
        {"stereo48k.wav", [&] { return makeToneWav(at("stereo48k.wav"), 480, 48000, 2); }},
        {"eight_channels.wav", [&] { return makeToneWav(at("eight_channels.wav"), 100, 8000, 8); }},
        {"slowest.wav", [&] { return makeToneWav(at("slowest.wav"), 100, 1000, 1); }},
        {"float.wav",
         [&] {
             return runCommand("sox -V1 " + shellQuoted(tone) + " -e floating-point " + shellQuoted(at("float.wav")));
         }},
        {"tone.aiff", [&] { return soxConvert(tone, at("tone.aiff")); }},
        {"tone.flac", [&] { return soxConvert(tone, at("tone.flac")); }},
        {"tone.ogg", [&] { return soxConvert(tone, at("tone.ogg")); }},
        {"cbr.mp3",
         [&] { return runCommand("lame --quiet -b 32 " + shellQuoted(tone) + " " + shellQuoted(at("cbr.mp3"))); }},
        {"vbr.mp3",
         [&] { return runCommand("lame --quiet -V 9 " + shellQuoted(tone) + " " + shellQuoted(at("vbr.mp3"))); }},
        // No Xing/Info frame count: its length is found by counting the frames.
        {"vbr_untagged.mp3",
         [&] {
             return runCommand("lame --quiet -V 9 -t " + shellQuoted(tone) + " " + shellQuoted(at("vbr_untagged.mp3")));
         }},
        {"id3.mp3",
         [&] {
             return runCommand("lame --quiet -b 32 --id3v2-only --tt Seed " + shellQuoted(tone) + " " +
                               shellQuoted(at("id3.mp3")));
         }},
        {"tone.mp2",
         [&] {
             return runCommand("sox -V1 " + shellQuoted(tone) + " -r 32000 " + shellQuoted(at("for_mp2.wav"))) &&
                    runCommand("twolame --quiet " + shellQuoted(at("for_mp2.wav")) + " " + shellQuoted(at("tone.mp2")));
         }},
        {"tone.mp1",
         [&] {
             writeMp1(at("tone.mp1"), 5);
             return true;
         }},
    };
    int failed = 0;
    for (const auto& [name, make] : seeds) {
        if (!make() || !std::filesystem::exists(at(name))) {
            std::fprintf(stderr, "could not make %s\n", name);
            ++failed;
        }
    }
    std::filesystem::remove(at("for_mp2.wav"));
    return failed == 0 ? 0 : 1;
}
