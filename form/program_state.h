#pragma once
// The program-wide variables that the console's handlers share. All are
// touched only on the engine's thread.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora::form {

// 21 slide rows by 8 text cells, both indexed from 1; columns 1 to 4 are the
// languages. A cell holds an audio file's full path or, in mode C, a change
// moment in seconds.
class TrackTable {
public:
    static constexpr int kRows = 21;
    static constexpr int kColumns = 8;

    // Throws std::out_of_range for a row outside 1..21 or a column outside
    // 1..8: each index is checked on its own, so a column past the end never
    // reaches into the next row.
    std::string& cell(int row, int column) { return cells_[index(row, column)]; }
    const std::string& cell(int row, int column) const { return cells_[index(row, column)]; }
    void clear() { cells_.fill({}); }

private:
    static std::size_t index(int row, int column)
    {
        if (row < 1 || row > kRows || column < 1 || column > kColumns)
            throw std::out_of_range("the sound-track table has no cell [" + std::to_string(row) + "][" +
                                    std::to_string(column) + "]");
        return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
    }
    std::array<std::string, kRows * kColumns> cells_{};
};

// ProgramState::displayLanguage: the window's texts.
inline constexpr int kDisplayEnglish = 1;
inline constexpr int kDisplayDutch = 2;

struct ProgramState {
    // Port
    std::uint16_t portAddress = 0;
    std::uint8_t portLatch = 0;
    std::uint8_t scanValue = 0;

    // Show
    std::int32_t currentSlide = 0;
    std::int32_t currentLanguage = 0;
    std::int32_t elapsedMs = 0;
    bool presentationActive = false;
    bool audioFault = false;
    bool recordingActive = false;
    double audioPosition = 0.0;
    double nextChangeTime = 0.0;

    // Audio
    std::string trackToPlay;
    double trackLength = 0.0;

    // Sound tracks
    TrackTable trackTable;
    std::string lastAudioFile;

    // Settings
    std::int32_t slideCount = 0;
    std::int32_t changeInterval = 0;

    // Interface language: kDisplayEnglish, kDisplayDutch; 0 before any is applied
    int displayLanguage = 0;
    std::string lastSlideMessage;
};

}  // namespace velmora::form
