/*
 * Checks what "Load default" (MenuItem1) resets and, just as much, what it leaves alone. The click
 * reaches the settings, which restore their part and then have the show reset its own through the
 * `onDefaultsLoaded` callback. Restoring a value does not run everything that choosing it by hand
 * would: enabled states, captions and the lamp can stay as they were. The tests therefore move the
 * console away from its defaults, choose the item and compare both sides.
 */
#include "console/tests/console_fixture.h"

#include <fstream>
#include <iterator>

namespace velmora::testing {
namespace {

class LoadDefault : public ConsoleTest {
protected:
    LoadDefault() { start(); }
    // Takes the operator's path through `Console::click`, which drops a click on a disabled
    // control.
    void choose(const std::string& item)
    {
        post([item](console::Console& c) { c.click(item); });
    }
    // Everything that "Load default" resets, changed away from its default.
    void changeEverything()
    {
        post([](console::Console& c) {
            // The 21-slide model has to come before the count, because 17 would be cut to the drum
            // of a smaller model.
            c.select("ComboBox1", 4);
            c.select("ComboBox2", 17);
            // Mode B comes before the next two choices, since it brings the interval and languages
            // lists into use.
            c.select("ComboBox4", 2);
            c.select("ComboBox5", 25);
            c.select("ComboBox6", 3);
            c.select("ComboBox8", 2);
            c.form.at("ComboBox9").itemIndex = 12;
            // Written directly, as ComboBox3 is disabled and `select` would ignore it.
            c.form.at("ComboBox3").itemIndex = 3;
            c.setChecked("CheckBox1", true);
            for (int row = 1; row <= 21; ++row)
                for (int column = 1; column <= 8; ++column)
                    c.vars.trackTable.cell(row, column) = "/t/" + std::to_string(row * 10 + column);
            for (int row = 1; row <= 21; ++row)
                c.form.row("Edit", row).text = "row text";
            c.vars.scanValue = 7;
            c.vars.currentSlide = 5;
            c.vars.currentLanguage = 3;
            c.vars.elapsedMs = 1234;
            c.vars.presentationActive = true;
            c.vars.audioFault = true;
            c.vars.recordingActive = true;
            c.vars.displayLanguage = 2;
            c.form.at("Edit22").text = "99";
            c.form.at("Edit24").text = "track.mp3";
            c.form.at("Edit25").text = "12";
            c.form.at("Edit26").text = "3";
            c.Timer1.setEnabled(true);
            c.Timer2.setEnabled(true);
        });
    }
};

TEST_F(LoadDefault, RestoresEverySettingTheTableAndTheShowState)
{
    changeEverything();
    choose("Button3");  // the lamp on: portLatch 2
    choose("MenuItem1");
    const form::ProgramState& v = console.vars;
    for (int row = 1; row <= 21; ++row)
        for (int column = 1; column <= 8; ++column)
            EXPECT_EQ(v.trackTable.cell(row, column), "") << row << "," << column;
    EXPECT_EQ(v.scanValue, 0);
    // Only the variable goes back to 0. The viewer's lamp, checked at the end, is still on, so the
    // two differ after this command.
    EXPECT_EQ(v.portLatch, 0);
    EXPECT_EQ(v.portAddress, 888);
    EXPECT_EQ(v.slideCount, 10);
    EXPECT_EQ(v.changeInterval, 10);
    EXPECT_EQ(v.currentSlide, 0);
    EXPECT_EQ(v.elapsedMs, 0);
    EXPECT_FALSE(v.presentationActive);
    EXPECT_FALSE(v.audioFault);
    EXPECT_EQ(v.currentLanguage, 1);
    EXPECT_FALSE(v.recordingActive);
    EXPECT_EQ(v.displayLanguage, 1);
    for (const auto& [list, index] : kDefaultSelections)
        EXPECT_EQ(console.form.at(list).itemIndex, index) << list.view();
    EXPECT_FALSE(console.form.at("CheckBox1").checked);
    EXPECT_FALSE(console.Timer1.enabled());
    EXPECT_FALSE(console.Timer2.enabled());
    for (int row = 1; row <= 21; ++row)
        EXPECT_EQ(console.form.row("Edit", row).text, "") << row;
    struct ReadOut {
        form::ControlName edit;
        const char* text;
    };
    // The read-outs have their own resting texts and are not simply emptied. Edit23 is checked
    // too, although it was not changed above.
    const ReadOut readOuts[] = {{"Edit22", "0"}, {"Edit23", "0"}, {"Edit24", "-"}, {"Edit25", "0"}, {"Edit26", "1"}};
    for (const auto& [edit, text] : readOuts)
        EXPECT_EQ(console.form.at(edit).text, text) << edit.view();
    // Nothing is written to the port: the lamp stays as it was.
    EXPECT_TRUE(viewer.state().lamp);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(LoadDefault, KeepsTheControlsThatModeDSetUntilAModeIsChosenAgain)
{
    post([](console::Console& c) { c.select("ComboBox4", 4); });
    ASSERT_FALSE(console.form.at("GroupBox3").enabled);
    choose("MenuItem1");
    // The list goes back to item 1, but the handler that sets up the controls for a mode has not
    // run, so those of mode D stay disabled. `FormCreate` calls that handler itself after loading
    // the defaults.
    EXPECT_EQ(console.form.at("ComboBox4").itemIndex, 1);
    EXPECT_FALSE(console.form.at("GroupBox3").enabled);
    EXPECT_FALSE(console.form.at("ComboBox6").enabled);
}

TEST_F(LoadDefault, DuringAShowStopsTheTimersAndLeavesTheRestAsItWas)
{
    choose("Button2");
    ASSERT_TRUE(console.Timer1.enabled());
    // Status text and audio call count are noted after the show has started, so that any
    // difference later comes from "Load default" alone.
    const std::string status = console.form.at("Label19").text;
    const std::size_t audioCalls = audio.calls.size();
    choose("MenuItem1");
    EXPECT_FALSE(console.Timer1.enabled());
    EXPECT_FALSE(console.Timer2.enabled());
    EXPECT_EQ(console.form.at("Label19").text, status);
    EXPECT_FALSE(console.form.at("GroupBox2").enabled);  // until "Stop show"
    EXPECT_FALSE(console.form.at("Button1").enabled);
    EXPECT_EQ(audio.calls.size(), audioCalls);  // no audio stopped
    // Lets a second pass to show that nothing still waiting in the loop starts the timer again.
    run(Millis(1000));
    EXPECT_FALSE(console.Timer1.enabled());
}

TEST_F(LoadDefault, ThenSaveConfigStoresEnglishWhileTheWindowShowsDutch)
{
    // Switches the captions to Dutch. "Load default" then sets the language variable back to 1
    // without renaming the labels, so the window and the saved file disagree.
    choose("MenuItem9");
    choose("MenuItem1");
    EXPECT_EQ(console.form.at("Label1").text, "Viewer modus");
    choose("MenuItem3");
    std::ifstream in(folder.path() / "Velmora_viewer.cfg", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // The value stands on the line after its name. The closing "\r\n" in the search text keeps a
    // longer number that begins with 1 from matching.
    EXPECT_NE(bytes.find("Display_language\r\n1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
