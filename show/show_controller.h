#pragma once
// The show: "Start show", "Stop show", the hand-button poll on Timer1 and
// the show tick on Timer2.

namespace velmora::form {
class Console;
}

namespace velmora::show {

class ShowController {
public:
    explicit ShowController(form::Console& console) : console_(console) {}

    void Button2Click();  // "Start show"
    void Button6Click();  // "Stop show"
    void read_button();   // Timer1
    void Timer2Timer();   // Timer2
    void Button5Click();  // "Start recording"
    void Button9Click();  // "Change slide" of the recording
    void ComboBox4Change();  // the presentation-mode list

private:
    form::Console& console_;
};

}  // namespace velmora::show
