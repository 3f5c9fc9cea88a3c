#pragma once
// The peaks of one track, found on a thread of their own so that neither
// the window nor the engine waits: from the cache when it holds the track
// as it is now, otherwise decoded (with the progress to show) and then
// stored in the cache. Cancelled, or destroyed, it stops at the next block.

#include "waveform/peak_cache.h"
#include "waveform/peaks.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace velmora::waveform {

class PeakJob {
public:
    // Without a cache, the track is always decoded.
    PeakJob(std::string trackPath, std::optional<PeakCache> cache);
    ~PeakJob();
    PeakJob(const PeakJob&) = delete;
    PeakJob& operator=(const PeakJob&) = delete;

    // Any thread.
    double progress() const { return progress_.load(); }
    bool done() const { return done_.load(); }
    void cancel() { cancelled_.store(true); }

    // Once done(): what came out, and whether the cache gave it.
    const PeakComputation& result() const { return result_; }
    bool fromCache() const { return fromCache_; }
    // Waits until done().
    void wait();

private:
    void run();

    std::string trackPath_;
    std::optional<PeakCache> cache_;
    std::atomic<double> progress_{0.0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    PeakComputation result_;  // written by the thread before done_
    bool fromCache_ = false;
    std::thread thread_;
};

}  // namespace velmora::waveform
