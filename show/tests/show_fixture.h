#pragma once
// A console with a show to run in virtual time: the simulated viewer, fake
// tracks, a log of every value written to the data register, and helpers to
// configure a mode and press the visitors' buttons.

#include "console/tests/console_fixture.h"
#include "device/memory_viewer.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {

struct PortWrite {
    Micros at;
    int value;
};

struct ShowSettings {
    int mode = 1;             // ComboBox4: 1..4 = A..D
    int slides = 10;          // slideCount and ComboBox2
    int languages = 1;        // ComboBox6
    int viewTime = 5;         // ComboBox9, seconds
    int changeInterval = 10;  // seconds, mode D
};

class ShowTest : public ConsoleTest {
protected:
    ShowTest();

    void configure(const ShowSettings& settings);
    // A track of `seconds` in row `row`, language column `language`.
    void addTrack(int row, int language, double seconds);
    void click(const std::string& control)
    {
        post([control](console::Console& c) { c.click(control); });
    }
    void startShow() { click("Button2"); }
    // A visitor holds a button long enough for one 100 ms poll to see it.
    void press(device::HandButton button) { viewer.press(button, 150); }
    // Runs the loop in 10 ms steps until `done` holds; false when `limit` passed first.
    bool runUntil(const std::function<bool()>& done, Micros limit = Micros(300'000'000));

    const std::string& shown(form::ControlName name) const { return console.form.at(name).text; }
    int drumSlide() { return viewer.state().slide; }
    // The moments at which the drum began a step (lamp and motor on: 3).
    std::vector<Micros> stepStarts() const;
    // The first write of 0 (lamp and motor off) after `from`: the lamp going
    // out at the end of a presentation.
    Micros firstAllOffAfter(Micros from) const;
    // The moment the lamp was last switched off together with the motor (0).
    Micros lastAllOff() const;
    double seconds(Micros span) const { return span.count() / 1e6; }

    std::vector<PortWrite> writes;
};

}  // namespace velmora::testing
