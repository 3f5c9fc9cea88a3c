#pragma once
// Playback of one track at a time: the audio start-up, Playstream, the
// "Stop" button, the position query of the show tick and the error report.

#include "audio/audio_library.h"
#include "form/engine_context.h"

#include <functional>
#include <string>

namespace velmora::audio {

constexpr int kOutputFrequency = 44100;

class Player {
public:
    Player(form::EngineContext& context, AudioLibrary& library) : context_(context), library_(library) {}

    // Opens the audio output; reports "Error initializing audio!" on failure.
    void start();
    // Loads and starts the file named by trackToPlay.
    void Playstream();
    // The "Stop" button: stops the track and holds its position.
    void Button7Click();
    // The play position of the loaded track in seconds; negative without one.
    double positionQuery();
    // A position or length in whole seconds as the scroll bar shows it.
    static int scrollPosition(double seconds);
    // Reports a failed library call with its code.
    void Error(const std::string& message);

    AudioLibrary::Stream streamHandle() const { return streamHandle_; }

    // Told of every reported failure, with the library's code.
    std::function<void(int code, const std::string& message)> onError;
    // Told when a track could not be loaded, after the report: the show
    // halts for it.
    std::function<void()> onLoadFailed;

private:
    form::EngineContext& context_;
    AudioLibrary& library_;
    AudioLibrary::Stream streamHandle_ = 0;
};

}  // namespace velmora::audio
