#pragma once
// Recording the change moments of mode C: the operator listens to a
// language's track and presses "Change slide" where each slide should come.

namespace velmora::form {
class Console;
}

namespace velmora::show {

class ChangeMomentRecording {
public:
    explicit ChangeMomentRecording(form::Console& console) : console_(console) {}

    void Button5Click();  // "Start recording"
    void Button9Click();  // "Change slide" of the recording

private:
    // The row the next press stores into, while it is one that holds a
    // moment: 2..n-1 (row 1 holds the track itself).
    bool storing_row_valid() const;
    void store_moment();
    void end_recording();

    form::Console& console_;
};

}  // namespace velmora::show
