// Prints the metrics file that the console writes, for a console that has
// read its statistics database and bound its port: every series it can
// write. The monitoring checks take the series' names from here, so that
// the alert rules and the dashboard are held to what this build writes.

#include "stats/metrics.h"

#include <iostream>

namespace {

// The parts of a snapshot that the console fills in once it has read the
// database and bound the port, and while the opening hours are on; a
// snapshot without them leaves series out.
template <typename Snapshot>
void fill_every_part(Snapshot& snapshot)
{
    if constexpr (requires { snapshot.recorded.emplace(); })
        snapshot.recorded.emplace();
    if constexpr (requires { snapshot.portOk = true; })
        snapshot.portOk = true;
    if constexpr (requires { snapshot.scheduleOpen = true; })
        snapshot.scheduleOpen = true;
    if constexpr (requires { snapshot.nextScheduleChangeUnixSeconds = 0.0; })
        snapshot.nextScheduleChangeUnixSeconds = 0.0;
}

}  // namespace

int main()
{
    velmora::stats::MetricsSnapshot snapshot;
    snapshot.version = VELMORA_VERSION;
    fill_every_part(snapshot);
    std::cout << velmora::stats::prometheus_text(snapshot);
    return std::cout.good() ? 0 : 1;
}
