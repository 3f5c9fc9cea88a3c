// The show served to restless visitors for a long time: thousands of
// presentations in each mode in virtual time, with presses at random moments
// (next slide, languages, in the middle of a step, during the end of a
// presentation) and now and then the operator stopping and starting the show.
// After each presentation the exhibit must be back where a visitor finds it:
// drum at zero, lamp and motor off, the show waiting, at most one track open,
// and nothing piling up in memory.
//
// VELMORA_SOAK_PRESENTATIONS sets how many presentations each mode plays
// (default 10000); VELMORA_SOAK_SEED makes a run repeatable.
// VELMORA_SOAK_DATABASE names a statistics database that the console's
// recorder fills meanwhile, as the console would over months of visitors.

#include "device/lamp_motor_counters.h"
#include "show/tests/show_fixture.h"
#include "stats/recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora::testing {
namespace {

using device::HandButton;

long environment_number(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// Bytes of heap in use; nothing where the allocator cannot tell: another C
// library, or a sanitizer that keeps a heap of its own (the C library's
// count then never moves).
std::optional<std::size_t> heap_in_use()
{
#if defined(__SANITIZE_ADDRESS__)
    return std::nullopt;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return std::nullopt;
#endif
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return mallinfo2().uordblks;
#else
    return std::nullopt;
#endif
}

std::string heap_text(std::optional<std::size_t> bytes)
{
    return bytes ? std::to_string(*bytes) + " bytes" : "not measured";
}

struct SoakCase {
    const char* name;
    ShowSettings settings;
};

class ShowSoak : public ShowTest, public ::testing::WithParamInterface<SoakCase> {
protected:
    void SetUp() override
    {
        const ShowSettings& s = GetParam().settings;
        configure(s);
        for (int language = 1; language <= 4; ++language) {
            for (int row = 1; row <= s.slides; ++row)
                addTrack(row, language, 1.0 + (row + language) % 3);
            if (s.mode == 3)  // mode C: its moments, one track of 30 s in row 1
                for (int row = 2; row < s.slides; ++row)
                    console.vars.trackTable.cell(row, language) = std::to_string(row * 30.0 / s.slides);
        }
        if (s.mode == 2 || s.mode == 3)
            for (int language = 1; language <= 4; ++language)
                addTrack(1, language, 30.0);
        if (const char* database = std::getenv("VELMORA_SOAK_DATABASE"); database != nullptr && *database != '\0')
            record(database);
        startShow();
    }

    void TearDown() override
    {
        if (recorder)
            recorder->waitUntilWritten();
    }

    // The console's statistics, with the virtual clock's time from
    // 2026-11-02 08:00 UTC on as the wall clock.
    void record(const std::filesystem::path& database)
    {
        const auto counters = std::make_shared<device::LampMotorCounters>();
        console.port = device::count_lamp_and_motor(console.port, counters, clock);
        stats::RecorderSettings settings;
        settings.database = database;
        settings.version = "soak";
        settings.unixTimeMs = [this] { return 1'793'606'400'000 + clock.nowMs(); };
        recorder.emplace(clock, loop, console.show, counters, std::move(settings));
    }

    HandButton randomButton()
    {
        const int languages = GetParam().settings.languages;
        return static_cast<HandButton>(std::uniform_int_distribution<int>(0, languages)(random));
    }

    void runRandomly(int maxMs) { run(Micros(1000LL * std::uniform_int_distribution<int>(1, maxMs)(random))); }
    bool chance(int inN) { return std::uniform_int_distribution<int>(1, inN)(random) == 1; }

    // One visitor's presentation, pressed about at random; false when the
    // exhibit did not come back to rest within an hour of virtual time.
    bool onePresentation()
    {
        press(randomButton());
        runRandomly(400);
        const Micros giveUpAt = clock.now() + Micros(3'600'000'000LL);
        while (console.vars.presentationActive || !atRest()) {
            if (clock.now() > giveUpAt)
                return false;
            if (chance(3))
                press(randomButton());
            if (chance(40)) {
                click("Button6");  // "Stop show"
                runRandomly(2000);
                startShow();
            }
            runRandomly(3000);
        }
        return true;
    }

    bool atRest()
    {
        const device::ViewerState state = viewer.state();
        return state.slide == 0 && !state.lamp && !state.motor;
    }

    void expectWaiting(long presentation)
    {
        const device::ViewerState state = viewer.state();
        ASSERT_EQ(state.slide, 0) << "presentation " << presentation;
        ASSERT_FALSE(state.lamp) << "presentation " << presentation;
        ASSERT_FALSE(state.motor) << "presentation " << presentation;
        ASSERT_EQ(shown("Label19"), "Show running!") << "presentation " << presentation;
        ASSERT_TRUE(console.Timer1.enabled()) << "presentation " << presentation;
        ASSERT_LE(audio.openStreams(), 1) << "presentation " << presentation;
    }

    std::mt19937 random{static_cast<std::mt19937::result_type>(environment_number("VELMORA_SOAK_SEED", 1))};
    std::optional<stats::Recorder> recorder;
};

TEST_P(ShowSoak, EveryPresentationEndsWithTheExhibitAtRest)
{
    const long presentations = environment_number("VELMORA_SOAK_PRESENTATIONS", 10000);
    const auto started = std::chrono::steady_clock::now();
    const std::clock_t cpuStarted = std::clock();
    // The heap is measured a third of the way in, when the caches have
    // settled, and again at the end.
    const long warmUp = std::max(1L, presentations / 3);
    std::optional<std::size_t> heapAfterWarmUp;
    long steps = 0;
    for (long n = 1; n <= presentations; ++n) {
        ASSERT_TRUE(onePresentation()) << "presentation " << n << " never came to rest";
        expectWaiting(n);
        if (HasFatalFailure())
            return;
        steps += static_cast<long>(stepStarts().size());
        writes.clear();
        audio.calls.clear();
        if (n == warmUp)
            heapAfterWarmUp = heap_in_use();
    }
    // Visitors were served: more than one slide a presentation on average
    // (a language button does not start every mode).
    EXPECT_GT(steps, presentations);
    const std::optional<std::size_t> heapAtEnd = heap_in_use();
    // Flat: what the first third settled on, give or take the allocator's
    // own slack, and SQLite's page cache filling up to its limit (2000 KiB
    // by default) while the statistics are recorded.
    const std::size_t pageCacheLimit = recorder ? 2000 * 1024 : 0;
    if (heapAfterWarmUp && heapAtEnd) {
        EXPECT_LE(*heapAtEnd, *heapAfterWarmUp + 256 * 1024 + pageCacheLimit);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
    std::printf("%s: %ld presentations, %ld drum steps, in %.1f s (%.1f s of CPU, %.2f ms each), %.1f h of virtual "
                "time, heap %s -> %s\n",
                GetParam().name, presentations, steps, seconds, cpuSeconds,
                1000.0 * seconds / static_cast<double>(presentations), static_cast<double>(clock.now().count()) / 3.6e9,
                heap_text(heapAfterWarmUp).c_str(), heap_text(heapAtEnd).c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, ShowSoak,
                         ::testing::Values(SoakCase{"A", {.mode = 1, .slides = 10, .languages = 2, .viewTime = 1}},
                                           SoakCase{"B", {.mode = 2, .slides = 14, .languages = 3}},
                                           SoakCase{"C", {.mode = 3, .slides = 17, .languages = 4}},
                                           SoakCase{"D", {.mode = 4, .slides = 21, .changeInterval = 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::testing
