#pragma once
// The chart of a span of days: presentations started in each hour of the
// day, one bar per hour stacked by language, with axes, a legend and the
// totals, drawn with Qt's painter on an image. Drawing starts Qt's GUI on the
// offscreen platform when no GUI runs yet: no window, no display.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/report.h"

namespace velmora::stats::tool {

// Presentations started per hour (0-23) and language (index 0: none, 1-4).
using HourByLanguage = std::array<std::array<std::int64_t, 5>, 24>;

HourByLanguage started_by_hour_and_language(const std::vector<HourlyRow>& rows);

inline constexpr int chart_width = 1200;
inline constexpr int chart_height = 720;

// Where the bars stand: the hours shown are those with presentations, one
// before and one after, at least 8 hours; all 24 when there are none.
struct ChartLayout {
    int first_hour = 0;
    int last_hour = 23;
    int plot_left = 0;
    int plot_right = 0;
    int plot_top = 0;
    int plot_bottom = 0;

    double slotWidth() const;
    double hourCenterX(int hour) const;
};

ChartLayout chart_layout(const HourByLanguage& counts);

// The colour of a language's bars (index as in HourByLanguage), as 0xRRGGBB.
std::uint32_t language_colour(int language);

// The chart as PNG bytes. `title` names the days shown.
std::string chart_png(const HourByLanguage& counts, const std::string& title);

}  // namespace velmora::stats::tool
