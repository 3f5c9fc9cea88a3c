#include "waveform/peak_job.h"

namespace velmora::waveform {

PeakJob::PeakJob(std::string trackPath, std::optional<PeakCache> cache)
    : trackPath_(std::move(trackPath)),
      cache_(std::move(cache)),
      thread_([this] { run(); })
{
}

PeakJob::~PeakJob()
{
    cancel();
    wait();
}

void PeakJob::wait()
{
    if (thread_.joinable())
        thread_.join();
}

void PeakJob::run()
{
    const std::optional<TrackKey> key = track_key(trackPath_);
    if (cache_ && key) {
        if (std::optional<Peaks> cached = cache_->load(*key)) {
            result_.peaks = std::move(cached);
            fromCache_ = true;
            progress_.store(1.0);
            done_.store(true);
            return;
        }
    }
    result_ = compute_peaks(trackPath_, [this](double fraction) {
        progress_.store(fraction);
        return !cancelled_.load();
    });
    if (result_.peaks && cache_ && key)
        cache_->store(*key, *result_.peaks);
    done_.store(true);
}

}  // namespace velmora::waveform
