#pragma once
// A track for the editor's pictures and tests, made without any tool: a
// mono 16-bit WAV whose phrases (each a chord that swells and fades) begin
// at the given seconds, so that moments placed on them stand where the
// waveform shows its breaks.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace velmora::app {

inline bool write_sample_tune(const std::string& path, double seconds, const std::vector<double>& phrases,
                              int rate = 22050)
{
    auto put16 = [](std::ofstream& out, std::uint16_t value) { out.put(char(value & 0xFF)).put(char(value >> 8)); };
    auto put32 = [&](std::ofstream& out, std::uint32_t value) {
        put16(out, std::uint16_t(value & 0xFFFF));
        put16(out, std::uint16_t(value >> 16));
    };
    const auto frames = std::uint32_t(std::lround(seconds * rate));
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, std::uint32_t(rate));
    put32(out, std::uint32_t(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double start = 0.0, end = seconds;
        for (std::size_t p = 0; p < phrases.size(); ++p)
            if (phrases[p] <= t) {
                start = phrases[p];
                end = p + 1 < phrases.size() ? phrases[p + 1] : seconds;
            }
        const double along = (t - start) / std::max(end - start, 1e-3);
        const double envelope = std::sin(std::numbers::pi * along) * (0.55 + 0.35 * std::sin(t * 3.1));
        const double base = 196.0 * (1.0 + 0.125 * std::fmod(start, 4.0));
        const double tone =
            std::sin(2 * std::numbers::pi * base * t) + 0.5 * std::sin(2 * std::numbers::pi * base * 1.5 * t);
        put16(out, std::uint16_t(std::int16_t(std::lround(envelope * tone / 1.5 * 30000))));
    }
    return bool(out);
}

}  // namespace velmora::app
