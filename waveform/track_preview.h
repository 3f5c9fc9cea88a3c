#pragma once
// The change-moment editor's own listening: a stretch of the track (from a
// marker, or the two seconds around it) played on an output of its own, so
// that the engine's player and the show's state stay as they are. Opening
// and seeking into the file happen on a thread of the preview's, never on
// the caller's; the position comes from the output, so it advances on SDL's
// silent dummy output too.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmora::audio {
class SdlAudioLibrary;
}

namespace velmora::waveform {

class TrackPreview {
public:
    TrackPreview();
    ~TrackPreview();
    TrackPreview(const TrackPreview&) = delete;
    TrackPreview& operator=(const TrackPreview&) = delete;

    // Plays `path` (UTF-8) from `fromSeconds` until `toSeconds` (the end
    // when nothing), in place of what plays now. Returns at once.
    void play(const std::string& path, double fromSeconds, std::optional<double> toSeconds = std::nullopt);
    void stop();

    // The position in seconds of the track while a stretch plays (or is
    // about to); nothing once it has ended or been stopped.
    std::optional<double> position() const;
    // Why the last stretch could not play; empty when it could.
    std::string error() const;

private:
    struct Request {
        std::string path;  // empty: stop
        double from = 0.0;
        std::optional<double> to;
    };

    void run();
    void start(const Request& request);
    void releaseStream();  // needs the lock

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool finished_ = false;
    bool starting_ = false;  // a request is being opened
    double startingFrom_ = 0.0;

    std::unique_ptr<audio::SdlAudioLibrary> output_;
    bool outputOpen_ = false;
    unsigned stream_ = 0;
    double streamOffset_ = 0.0;  // the track's second where the stream starts
    std::string error_;
    std::thread thread_;
};

}  // namespace velmora::waveform
