// viewer_stats over the database of a busy exhibit: 100,000 presentations,
// about 60 a day for four and a half years. Each benchmark runs the whole
// command as the operator starts it (open, query, format, write), only
// without the process start; the database is made once, in
// build-bench/bench-fixtures.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "stats/database.h"
#include "stats/tests/fixture_database.h"
#include "stats/tool/viewer_stats.h"

namespace velmora::stats::tool {
namespace {

constexpr int presentations = 100'000;

std::filesystem::path fixture_database()
{
    const std::filesystem::path path =
        std::filesystem::path(VELMORA_BENCH_FIXTURES) / ("statistics-" + std::to_string(presentations) + ".db");
    if (!std::filesystem::exists(path)) {
        const std::filesystem::path partial = path.string() + ".partial";
        std::filesystem::remove(partial);
        {
            Database db = Database::open(partial, Database::Access::ReadWrite);
            testing::add_many_presentations(db, presentations);
        }
        std::filesystem::rename(partial, path);
    }
    return path;
}

void run_command(benchmark::State& state, std::vector<std::string> args)
{
    const std::filesystem::path database = fixture_database();
    args.insert(args.begin(), {"--db", database.string()});
    const Environment environment{
        1'797'400'000'000,
        std::chrono::year_month_day(std::chrono::year(2026), std::chrono::December, std::chrono::day(16)),
        [](std::int64_t) { return std::string("time"); }, std::nullopt, std::nullopt};
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        if (run_viewer_stats(args, out, err, environment) != exit_ok)
            state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str());
    }
}

const std::string output_folder = std::filesystem::temp_directory_path().string();

void today_and_week(benchmark::State& state)
{
    run_command(state, {});
}
void every_day(benchmark::State& state)
{
    run_command(state, {"--to", "2026-12-16"});
}
void csv_of_every_day(benchmark::State& state)
{
    run_command(state, {"--to", "2026-12-16", "--csv", output_folder + "/viewer_stats_bench.csv"});
}
void chart_of_every_day(benchmark::State& state)
{
    run_command(state, {"--to", "2026-12-16", "--chart", output_folder + "/viewer_stats_bench.png"});
}

BENCHMARK(today_and_week)->Unit(benchmark::kMillisecond);
BENCHMARK(every_day)->Unit(benchmark::kMillisecond);
BENCHMARK(csv_of_every_day)->Unit(benchmark::kMillisecond);
BENCHMARK(chart_of_every_day)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::stats::tool

BENCHMARK_MAIN();
