/*
 * Drives the lists of a started console and checks what each choice leaves in the list itself, in
 * `console.vars` and in the enabled state of the track rows. A choice travels through
 * `Console::select`, which stores the index and then runs the handler that belongs to the list.
 * The handler may move the selection again, so the tests read the index back instead of trusting
 * the one they sent. A list must be enabled before it takes a choice, which is why some tests
 * choose a mode first.
 */
#include "config/viewer_models.h"
#include "console/tests/console_fixture.h"

namespace velmora::testing {
namespace {

// GoogleTest builds a new fixture for each test, so the console is started afresh and no choice
// carries over from one test to the next.
class ConfigurationControls : public ConsoleTest {
protected:
    ConfigurationControls() { start(); }

    // `Console::select` silently ignores a disabled list and an index outside its items. A test
    // that forgets to enable its list therefore fails later, on the old value, and not here.
    void select(const std::string& list, int index)
    {
        post([list, index](console::Console& c) { c.select(list, index); });
    }
    int selected(form::ControlName list) const { return console.form.at(list).itemIndex; }
    // Which of the rows 11 to 21 take text: "1" enabled, "0" disabled.
    std::string upperRows() const
    {
        // The first character stands for row 11, so "11110000000" means that rows 11 to 14 are
        // enabled.
        std::string states;
        for (int row = 11; row <= form::kTrackRows; ++row)
            states += console.form.row("Edit", row).enabled ? '1' : '0';
        return states;
    }
};

TEST(ViewerModels, EachModelHoldsItsSlides)
{
    // Besides the four models, the table covers the blank item 0 and both sides of the range, -1
    // and 5, which must give 0 and not read outside the array.
    const std::pair<int, int> models[] = {{-1, 0}, {0, 0}, {1, 10}, {2, 14}, {3, 17}, {4, 21}, {5, 0}};
    for (const auto& [index, slides] : models)
        EXPECT_EQ(config::model_slide_count(index), slides) << index;
}

TEST_F(ConfigurationControls, TheListsHoldTheirItemsWithTheBlankItemFirst)
{
    EXPECT_EQ(console.form.at("ComboBox1").items,
              (std::vector<std::string>{"", "10-slides vm-12-TK  41x101 slides", "14-slides vm-11-R  60x130 slides",
                                        "17-slides vm-11-P  50x50 slides", "21-slides vm-11-N  41x101 slides"}));
    EXPECT_EQ(console.form.at("ComboBox2").items.size(), 22u);
    EXPECT_EQ(console.form.at("ComboBox5").items.size(), 31u);
    EXPECT_EQ(console.form.at("ComboBox6").items.size(), 5u);
    EXPECT_EQ(console.form.at("ComboBox9").items.size(), 31u);
    EXPECT_EQ(console.form.at("ComboBox3").items, (std::vector<std::string>{"", "$0278", "$0378 (LPT1)", "$03BC"}));
    // With the blank item at index 0, the index of an item equals the number it shows: ComboBox2
    // has 22 items and ends in "21". The handlers' results rest on this, as the variables are
    // compared with plain indexes below.
    for (form::ControlName list : {form::ControlName("ComboBox2"), form::ControlName("ComboBox5"),
                                   form::ControlName("ComboBox6"), form::ControlName("ComboBox9")}) {
        const auto& items = console.form.at(list).items;
        EXPECT_EQ(items.front(), "") << list.view();
        EXPECT_EQ(items.back(), std::to_string(items.size() - 1)) << list.view();
    }
    EXPECT_FALSE(console.form.at("ComboBox3").enabled);
    EXPECT_FALSE(console.form.at("Label3").enabled);
}

TEST_F(ConfigurationControls, TheBlankItemSelectsTheFirstChoiceAndAppliesIt)
{
    select("ComboBox4", 2);  // mode B: the interval and the languages lists in use
    select("ComboBox2", 7);
    select("ComboBox5", 20);
    select("ComboBox6", 3);
    // The index 0 is stored first and the handler then has to move it to 1. The 7 and 20 chosen
    // above make sure that the 1 in `slideCount` and in `changeInterval` comes from this step.
    select("ComboBox1", 0);
    EXPECT_EQ(selected("ComboBox1"), 1);
    select("ComboBox2", 0);
    EXPECT_EQ(selected("ComboBox2"), 1);
    EXPECT_EQ(console.vars.slideCount, 1);
    select("ComboBox5", 0);
    EXPECT_EQ(selected("ComboBox5"), 1);
    EXPECT_EQ(console.vars.changeInterval, 1);
    select("ComboBox6", 0);
    EXPECT_EQ(selected("ComboBox6"), 1);
}

TEST_F(ConfigurationControls, TheNumberOfSlidesStaysWithinTheModel)
{
    struct Case {
        int model;
        int chosen;
        int kept;
    };
    const Case cases[] = {
        {1, 21, 10}, {1, 10, 10}, {1, 3, 3}, {2, 15, 14}, {2, 14, 14}, {3, 21, 17}, {3, 17, 17}, {4, 21, 21}, {4, 1, 1},
    };
    // The cases share one console, so the model is set before the count, which is cut to that
    // model. In the first case item 21 is chosen with the 10-slide model, and both the list and
    // `slideCount` must fall back to 10.
    for (const Case& c : cases) {
        select("ComboBox1", c.model);
        select("ComboBox2", c.chosen);
        EXPECT_EQ(selected("ComboBox2"), c.kept) << c.model << " " << c.chosen;
        EXPECT_EQ(console.vars.slideCount, c.kept) << c.model << " " << c.chosen;
    }
}

TEST_F(ConfigurationControls, AModelBringsTheNumberOfSlidesWithinItsCount)
{
    select("ComboBox1", 4);
    select("ComboBox2", 21);
    // Going from 21 slides to the 14-slide model lowers the count from 21 to 14 without ComboBox2
    // being touched.
    select("ComboBox1", 2);
    EXPECT_EQ(selected("ComboBox2"), 14);
    EXPECT_EQ(console.vars.slideCount, 14);
    EXPECT_EQ(upperRows(), "11110000000");

    // A count that fits is kept: 5 stays 5 under the larger model. The rows follow the model and
    // not the count, so all eleven are enabled although only 5 slides are chosen.
    select("ComboBox2", 5);
    select("ComboBox1", 4);
    EXPECT_EQ(selected("ComboBox2"), 5);
    EXPECT_EQ(console.vars.slideCount, 5);
    EXPECT_EQ(upperRows(), "11111111111");
}

TEST_F(ConfigurationControls, TheModelEnablesTheUpperRowsInModeAOnly)
{
    struct Case {
        int mode;
        int model;
        const char* rows;  // rows 11 to 21 after the model was chosen
    };
    // Each case starts from the rows the mode list left.
    const Case cases[] = {
        {1, 1, "00000000000"}, {1, 2, "11110000000"}, {1, 3, "11111110000"}, {1, 4, "11111111111"},
        {2, 1, "00000000000"}, {2, 2, "00000000000"}, {2, 3, "00000000000"}, {2, 4, "00000000000"},
        {3, 2, "00000000000"}, {3, 4, "00000000000"},
    };
    // The order matters: the mode is chosen while the 21-slide model is set, and only then comes
    // the model under test. In mode 1, model 3 has 17 slides, which enables rows 11 to 17 and
    // gives seven ones.
    for (const Case& c : cases) {
        select("ComboBox1", 4);
        select("ComboBox4", c.mode);
        select("ComboBox1", c.model);
        EXPECT_EQ(upperRows(), c.rows) << "mode " << c.mode << " model " << c.model;
    }
}

TEST_F(ConfigurationControls, The21SlideModelLeavesTheRowsOfModesBToDAlone)
{
    select("ComboBox4", 2);
    for (int row = 11; row <= form::kTrackRows; ++row)
        console.form.row("Edit", row).enabled = row % 2 == 0;  // whatever state they had
    // The alternating pattern, with odd rows off and even rows on, would show a handler that
    // enables rows as well as one that disables them.
    select("ComboBox1", 4);
    EXPECT_EQ(upperRows(), "01010101010");
}

TEST_F(ConfigurationControls, AModelNeitherTouchesRowsOneToTenNorTheRowButtons)
{
    select("ComboBox4", 2);  // mode B: rows 2 to 10 off
    select("ComboBox1", 2);
    EXPECT_TRUE(console.form.row("Edit", 1).enabled);
    EXPECT_FALSE(console.form.row("Edit", 2).enabled);
    // The buttons and images stay enabled on all rows, even where the edit beside them is off.
    for (int row = 1; row <= form::kTrackRows; ++row) {
        EXPECT_TRUE(console.form.row("SpeedButton", row).enabled) << row;
        EXPECT_TRUE(console.form.row("Image", row).enabled) << row;
    }
}

TEST_F(ConfigurationControls, NoSelectionPassesOnAsMinusOne)
{
    // The indexes are written straight into the form because `Console::select` rejects a negative
    // one. ComboBox2's handler is not called, so the -1 in `slideCount` shows that ComboBox1's
    // handler passes the count on too.
    post([](console::Console& c) {
        c.form.at("ComboBox1").itemIndex = -1;
        c.form.at("ComboBox2").itemIndex = -1;
        c.form.at("ComboBox5").itemIndex = -1;
        c.settings.ComboBox1Change();
        c.settings.ComboBox5Change();
    });
    EXPECT_EQ(console.vars.slideCount, -1);
    EXPECT_EQ(console.vars.changeInterval, -1);
    EXPECT_EQ(selected("ComboBox1"), -1);
}

TEST_F(ConfigurationControls, TheIntervalSetsTheChangeInterval)
{
    select("ComboBox4", 4);  // mode D enables the interval list
    // 30 is the last of the list's 31 items, so this is also the upper end of the range.
    select("ComboBox5", 30);
    EXPECT_EQ(console.vars.changeInterval, 30);
}

TEST_F(ConfigurationControls, ViewTimeAndStartUpBoxOnlyHoldTheirChoice)
{
    const form::FormModel before = console.form;
    const std::int32_t slides = console.vars.slideCount;
    post([](console::Console& c) {
        c.select("ComboBox9", 0);
        c.setChecked("CheckBox1", true);
    });
    EXPECT_EQ(selected("ComboBox9"), 0);  // no handler: a waiting time of zero
    EXPECT_TRUE(console.form.at("CheckBox1").checked);
    EXPECT_FALSE(console.Timer1.enabled());
    EXPECT_EQ(console.vars.slideCount, slides);
    // Comparing the whole form with the earlier copy, changed in just these two places, catches a
    // side effect on any other control.
    form::FormModel expected = before;
    expected.at("ComboBox9").itemIndex = 0;
    expected.at("CheckBox1").checked = true;
    EXPECT_EQ(console.form, expected);
}

}  // namespace
}  // namespace velmora::testing
