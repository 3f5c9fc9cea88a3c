#pragma once
// The presentations as CSV (RFC 4180: a header row, comma-separated fields,
// CRLF line ends, a field quoted when it holds a comma, a quote or a line
// break), one row per local date, hour and language with presentations:
//
//   date             local date at the start, YYYY-MM-DD
//   hour             local hour at the start, 0-23
//   language         1-4, or none for a presentation with no sound track
//   started          presentations started
//   completed        ... that ran to the end
//   abandoned        ... ended by Stop show or Start show
//   fault            ... halted by a fault
//   interrupted      ... cut by a crash, a kill or a power cut
//   power_loss       ... the same, as consoles before schema 2 wrote it
//   unfinished       ... not ended yet (running, or interrupted and not
//                    yet found by the console)
//   mean_duration_s  mean seconds of those that completed, were abandoned
//                    or halted by a fault; empty when none did

//
// The days' hours (--days-csv), one row per local date, as the report's
// availability table:
//
//   date             local date, YYYY-MM-DD
//   show_hours       hours the show served visitors
//   console_hours    hours the console ran
//   presentations    presentations started
//   starts           starts of the console
//   crashes          runs that ended without a normal end
//   open_hours       hours the opening hours had the exhibit open
//   show_open_hours  ... of them with the show serving visitors
//
// The last two only with opening hours. Hours with two decimals.

#include <string>
#include <string_view>
#include <vector>

#include "stats/report.h"

namespace velmora::stats::tool {

std::string csv_text(const std::vector<HourlyRow>& rows);
std::string days_csv_text(const std::vector<DayAvailability>& days, bool with_opening_hours);

// One field, quoted when RFC 4180 asks for it.
std::string csv_field(std::string_view text);

}  // namespace velmora::stats::tool
