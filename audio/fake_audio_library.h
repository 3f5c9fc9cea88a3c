#pragma once
// An audio library for the engine's tests: it "knows" files by name with a
// given length, and its play position follows the (virtual) clock.

#include "audio/audio_library.h"
#include "core/clock.h"

#include <map>
#include <string>
#include <vector>

namespace velmora::audio {

class FakeAudioLibrary final : public AudioLibrary {
public:
    explicit FakeAudioLibrary(Clock& clock) : clock_(clock) {}

    void addFile(const std::string& path, double lengthSeconds) { files_[path] = lengthSeconds; }
    void failInit(int code) { initFailure_ = code; }

    bool init(int frequency) override;
    Stream createStream(const std::string& path) override;
    bool play(Stream stream, bool restart) override;
    bool stop(Stream stream) override;
    bool release(Stream stream) override;
    double lengthSeconds(Stream stream) override;
    double positionSeconds(Stream stream) override;
    int errorCode() override { return error_; }

    // What happened, for the tests: "init 44100", "create a.mp3 -> 1",
    // "play 1", "stop 1", "release 1", "stop 0 failed", ...
    std::vector<std::string> calls;
    int openStreams() const { return static_cast<int>(streams_.size()); }
    // Started and not yet stopped or played to its end.
    bool playing(Stream stream) const;

private:
    struct Track {
        std::string path;
        double length = 0;
        bool playing = false;
        double heldAt = 0;    // position when stopped
        Micros startedAt{0};  // clock time that corresponds to position 0
    };
    Track* find(Stream stream);
    double position(const Track& track) const;
    bool fail(int code, const std::string& call);
    bool succeed(const std::string& call);

    Clock& clock_;
    std::map<std::string, double> files_;
    std::map<Stream, Track> streams_;
    Stream nextHandle_ = 1;
    bool initialised_ = false;
    int initFailure_ = 0;
    int error_ = kOk;
};

}  // namespace velmora::audio
