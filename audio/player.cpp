#include "audio/player.h"

#include <cmath>
#include <limits>

namespace velmora::audio {

namespace {

// Whole seconds for the scroll bar: to the nearest integer, a half to the
// even neighbour (12.5 -> 12, 13.5 -> 14), kept within what the bar holds.
int whole_seconds(double seconds)
{
    if (!(seconds > 0))  // negative, zero or not a number
        return 0;
    const double rounded = std::nearbyint(seconds);
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(rounded);
}

}  // namespace

void Player::start()
{
    if (!library_.init(kOutputFrequency))
        Error("Error initializing audio!");
}

void Player::Playstream()
{
    form::EngineContext& c = context_;
    AudioLibrary& audio = library_;
    form::ControlState& bar = c.form.at("ScrollBar1");

    audio.stop(streamHandle_);
    if (streamHandle_ != 0)
        audio.release(streamHandle_);
    bar.position = 0;
    streamHandle_ = audio.createStream(c.vars.trackToPlay);
    if (streamHandle_ == 0) {
        Error("Error loading music! Check the file");
        if (onLoadFailed)
            onLoadFailed();
        return;
    }
    audio.play(streamHandle_, true);
    // A length the library cannot tell counts as 0: the track then ends at
    // once for the show, which moves on instead of waiting for ever.
    const double length = audio.lengthSeconds(streamHandle_);
    c.vars.trackLength = length > 0 ? length : 0.0;
    bar.max = whole_seconds(c.vars.trackLength);
    c.form.at("Edit25").text = std::to_string(bar.max);
    c.vars.nextChangeTime = c.vars.trackLength - 0.2;
    c.Timer2.setEnabled(true);
}

void Player::Button7Click()
{
    form::EngineContext& c = context_;
    library_.stop(streamHandle_);
    c.form.at("ScrollBar1").position = 0;
    c.form.at("Edit25").text = "0";
    c.Timer2.setEnabled(false);
}

double Player::positionQuery()
{
    return library_.positionSeconds(streamHandle_);
}

int Player::scrollPosition(double seconds)
{
    return whole_seconds(seconds);
}

void Player::Error(const std::string& message)
{
    const int code = library_.errorCode();
    const std::string text = message + "\r\n(Error code: " + std::to_string(code) + ")";
    context_.showMessage(text);
    if (onError)
        onError(code, message);
}

}  // namespace velmora::audio
