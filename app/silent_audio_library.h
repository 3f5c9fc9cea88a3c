#pragma once
// An audio library without any output: for a console built without the real
// one, and for the window's tests. Its output opens (or not) as told; no file
// can be played, each failing with "the file cannot be opened".

#include "audio/audio_library.h"

namespace velmora::app {

class SilentAudioLibrary final : public audio::AudioLibrary {
public:
    explicit SilentAudioLibrary(bool outputOpens) : outputOpens_(outputOpens) {}

    bool init(int) override
    {
        if (open_)
            return fail(audio::kAlreadyOpen);
        if (!outputOpens_)
            return fail(audio::kDeviceUnavailable);
        open_ = true;
        return succeed();
    }
    Stream createStream(const std::string&) override
    {
        fail(open_ ? audio::kFileOpen : audio::kNoOutput);
        return 0;
    }
    bool play(Stream, bool) override { return fail(audio::kBadHandle); }
    bool stop(Stream) override { return fail(audio::kBadHandle); }
    bool release(Stream) override { return fail(audio::kBadHandle); }
    double lengthSeconds(Stream) override { return fail(audio::kBadHandle), -1.0; }
    double positionSeconds(Stream) override { return fail(audio::kBadHandle), -1.0; }
    int errorCode() override { return error_; }

private:
    bool fail(int code)
    {
        error_ = code;
        return false;
    }
    bool succeed()
    {
        error_ = audio::kOk;
        return true;
    }

    bool outputOpens_;
    bool open_ = false;
    int error_ = audio::kOk;
};

}  // namespace velmora::app
