#include "stats/tool/local_time.h"

#include <ctime>

namespace velmora::stats::tool {

namespace {

// The standard library's own conversion, on every platform. Its shared
// result is safe here: viewer_stats runs on one thread.
std::tm local_tm(std::int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    const std::tm* local = std::localtime(&seconds);
    return local != nullptr ? *local : std::tm{};
}

}  // namespace

std::int64_t unix_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::chrono::year_month_day local_date_at(std::int64_t unix_ms) {
    const std::tm local = local_tm(unix_ms);
    return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                       std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

std::string local_time_text(std::int64_t unix_ms) {
    const std::tm local = local_tm(unix_ms);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0)
        return "?";
    return text;
}

}  // namespace velmora::stats::tool
