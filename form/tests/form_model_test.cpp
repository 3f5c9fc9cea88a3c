#include "form/form_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora::form {
namespace {

TEST(FormModel, EveryControlOfTheDesignWithItsTextItemsAndGroup)
{
    const FormModel form;
    struct Expected {
        ControlName name;
        const char* text;
        const char* parent;
    };
    const Expected expected[] = {
        {"Label19", "Show stopped", ""},
        {"GroupBox1", "Action", ""},
        {"GroupBox2", "Configuration", ""},
        {"GroupBox3", "Sound track configuration", ""},
        {"Button2", "Start show", "GroupBox1"},
        {"Button8", "Return to zero", "GroupBox1"},
        {"Label20", "Language N\u00ba", "GroupBox1"},
        {"Label5", "Slide change inteval in seconds", "GroupBox2"},
        {"Label6", "Number of languages?", "GroupBox2"},
        {"Label3", "LPT port ", "GroupBox2"},
        {"Label15", "Run show at startup", "GroupBox2"},
        {"Button9", "Change slide", "GroupBox2"},
        {"Label9", "Slide \r\nnumber", "GroupBox3"},
        {"Label10", "Language button:", "GroupBox3"},
        {"SpeedButton21", "...", "GroupBox3"},
        {"MenuItem3", "Save config", "Settings"},
        {"MenuItem9", "Nederlands", "MenuItem2"},
        {"MenuItem7", "About", "MenuItem4"},
    };
    for (const auto& [name, text, parent] : expected) {
        SCOPED_TRACE(std::string(name.view()));
        EXPECT_EQ(form.at(name).text, text);
        EXPECT_EQ(form.at(name).parent, parent);
    }
    EXPECT_EQ(form.caption, "Velmora 3D slide viewer control");
    EXPECT_EQ(form.at("ComboBox2").items.size(), 22u);
    EXPECT_EQ(form.at("ComboBox5").items.back(), "30");
    EXPECT_EQ(form.at("ComboBox3").items, (std::vector<std::string>{"", "$0278", "$0378 (LPT1)", "$03BC"}));
    EXPECT_EQ(form.at("ComboBox1").items[4], "21-slides vm-11-N  41x101 slides");
    EXPECT_FALSE(form.at("ComboBox3").enabled);
    EXPECT_FALSE(form.at("Label3").enabled);
}

TEST(FormModel, TheCompiledNamesAreExactlyTheWindowsControls)
{
    const FormModel form;
    for (const auto& [name, control] : form.controls)
        EXPECT_TRUE(is_control_name(name)) << name;
    int rowControls = 0;
    for (int row = 1; row <= kTrackRows; ++row)
        for (const char* prefix : {"Edit", "SpeedButton", "Image"})
            rowControls += form.find(prefix + std::to_string(row)) != nullptr;
    EXPECT_EQ(rowControls, 3 * kTrackRows);
    for (std::string_view name : detail::kFixedControlNames)
        EXPECT_NE(form.find(name), nullptr) << name;
    EXPECT_EQ(form.find("Edit27"), nullptr);
    EXPECT_FALSE(form.usable("Edt23"));
    EXPECT_FALSE(is_control_name("Edit0"));
    EXPECT_FALSE(is_control_name("Image022"));
    EXPECT_THROW(form.row("Edit", 22), std::out_of_range);
    EXPECT_THROW(form.row("Image", 0), std::out_of_range);
}

TEST(FormModel, AControlIsUsableOnlyWhenItAndItsGroupAreEnabled)
{
    FormModel form;
    EXPECT_TRUE(form.usable("Image5"));
    form.at("GroupBox3").enabled = false;
    EXPECT_FALSE(form.usable("Image5"));
    EXPECT_TRUE(form.usable("Button3"));
    EXPECT_FALSE(form.usable("ComboBox3"));
}

TEST(FormModel, AControlHandedOutForWritingIsNotedOnceAndReadingNotesNothing)
{
    FormModel form;
    const FormModel& reading = form;
    (void)reading.at("Edit23");
    (void)reading.row("Edit", 4);
    (void)reading.find("Label19");
    (void)form.usable("Button2");
    EXPECT_TRUE(form.changedControls().empty());

    form.at("Edit23").text = "5";
    form.row("SpeedButton", 7).enabled = false;
    (void)form.find("Label19");  // handed out: counts as changed, written or not
    form.at("Edit23").text = "6";
    EXPECT_EQ(form.find("Nothing"), nullptr);
    EXPECT_THROW(form.row("Edit", 22), std::out_of_range);
    EXPECT_EQ(form.changedControls(), (std::vector<std::string>{"Edit23", "SpeedButton7", "Label19"}));

    form.clearChanges();
    EXPECT_TRUE(form.changedControls().empty());
    EXPECT_EQ(form.at("Edit23").text, "6") << "clearing the notes keeps the state";
}

TEST(FormModel, ACopyNotesItsOwnControlsAndEqualityIgnoresTheNotes)
{
    FormModel form;
    form.at("Edit22").text = "250";
    FormModel copy = form;
    EXPECT_TRUE(copy == form);
    copy.clearChanges();
    copy.at("Edit24").text = "track.wav";
    EXPECT_EQ(form.changedControls(), (std::vector<std::string>{"Edit22"}));
    EXPECT_EQ(copy.changedControls(), (std::vector<std::string>{"Edit24"}));
    EXPECT_EQ(form.at("Edit24").text, "") << "the copy's controls are its own";
    form.at("Edit24").text = "track.wav";
    EXPECT_TRUE(copy == form);
    form.caption = "Error";
    EXPECT_FALSE(copy == form);
}

// The table of controls gives nothing to write through: a write that
// bypassed the notes would leave the window stale.
static_assert(std::is_const_v<std::remove_reference_t<decltype((FormModel{}.controls.begin()->second))>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype((FormModel{}.controls.find("Edit1")->second))>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(FormModel{}.controls.at("Edit1"))>>);

TEST(FormModel, TheTableOfControlsFindsByNameAndRefusesAnUnknownOne)
{
    const FormModel form;
    EXPECT_EQ(form.controls.at("Button2").text, "Start show");
    EXPECT_EQ(form.controls.find("Edit27"), form.controls.end());
    EXPECT_THROW((void)form.controls.at("Edit27"), std::out_of_range);
    EXPECT_EQ(form.controls.size(), form.controls.all().size());
}

}  // namespace
}  // namespace velmora::form
