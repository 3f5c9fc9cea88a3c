#include "console/tests/console_fixture.h"
#include "form/interface_languages.h"

#include <fstream>
#include <set>

namespace velmora::testing {
namespace {

struct ExpectedText {
    form::ControlName control;
    const char* design;
    const char* english;
    const char* dutch;
};

// The texts as the window's design and its two sets give them.
const ExpectedText kExpected[] = {
    {"GroupBox1", "Action", "Action", "Actie"},
    {"Button2", "Start show", "Start show", "Start show"},
    {"Button6", "Stop show", "Stop show", "Stop show"},
    {"Button1", "Change slide", "Change slide", "Wissel dia"},
    {"Button3", "Lamp on", "Lamp on", "Lamp aan"},
    {"Button4", "Lamp off", "Lamp off", "Lamp uit"},
    {"Button8", "Return to zero", "Return to zero", "Terug naar begin"},
    {"Label12", "Current slide", "current slide", "Huidige dia"},
    {"Label20", "Language N\xc2\xba", "Language N\xc2\xba", "Taal N\xc2\xba"},
    {"Label13", "Elapsed time", "Elapsed time", "Tijd verloop"},
    {"Label16", "Track length", "Track length", "Track lengte"},
    {"Label17", "seconds", "seconds", "Seconden"},
    {"Label14", "Audio", "Audio", "Audio"},
    {"GroupBox2", "Configuration", "Configuration", "Instellingen"},
    {"Label1", "Viewer model", "Viewer mode", "Viewer modus"},
    {"Label2", "Number of slides in drum", "Number of slides in drum", "Aantal dias in trommel"},
    {"Label3", "LPT port ", "LPT port", "LPT poort"},
    {"Label4", "Presentation mode", "Presentation mode", "Presentatie modus"},
    {"Label5", "Slide change inteval in seconds", "Slide change interval in seconds", "Diawissel interval in seconden"},
    {"Label6", "Number of languages?", "Number of languages", "Aantal talen"},
    {"Label18", "View time after audio stops", "View time after audio stops", "Kijk tijd nadat audio gestopt is"},
    {"Label15", "Run show at startup", "Run show at start-up", "Speel show direct bij opstarten"},
    {"Label21", "Record time stamps, mode C", "Record time stamps, mode C", "Opname wissel moment, mode C"},
    {"Button5", "Start recording", "Start recording", "Start opname"},
    {"GroupBox3", "Sound track configuration", "Sound track configuration", "Audio track configuratie"},
    {"Label9", "Slide \r\nnumber", "Slide number", "Dia nummer"},
    {"Label10", "Language button:", "Language button", "Talen knop"},
    {"Button7", "Stop", "Stop", "Stop"},
    {"Settings", "Settings", "Settings", "Instellingen"},
    {"MenuItem3", "Save config", "Save Config", "Instellingen opslaan"},
    {"MenuItem1", "Load default", "Load default", "Standaard instellingen"},
    {"MenuItem2", "Language", "Language", "Taal"},
    {"MenuItem8", "English", "English", "English"},
    {"MenuItem9", "Nederlands", "Nederlands", "Nederlands"},
    {"MenuItem4", "Help", "Help", "Help"},
    {"MenuItem5", "Help", "Help", "Help"},
    {"MenuItem6", "Update", "Update", "Update"},
    {"MenuItem7", "About", "About", "Versie"},
};

class InterfaceLanguages : public ConsoleTest {
protected:
    InterfaceLanguages() { start(); }
    void choose(const std::string& item)
    {
        post([item](console::Console& c) { c.click(item); });
    }
    // The names of the controls whose state differs between two forms.
    static std::set<std::string> changed(const form::FormModel& before, const form::FormModel& after)
    {
        std::set<std::string> names;
        for (const auto& [name, state] : after.controls)
            if (!(before.controls.at(name) == state))
                names.insert(name);
        return names;
    }
};

TEST_F(InterfaceLanguages, TheWindowStartsWithItsDesignTextsAndNoMessage)
{
    for (const ExpectedText& text : kExpected)
        EXPECT_EQ(console.form.at(text.control).text, text.design) << text.control.view();
    EXPECT_EQ(console.vars.displayLanguage, 1);
    EXPECT_EQ(console.vars.lastSlideMessage, "");
}

TEST_F(InterfaceLanguages, EnglishOnTheDesignTextsChangesExactlyNineTexts)
{
    const form::FormModel before = console.form;
    choose("MenuItem8");
    EXPECT_EQ(changed(before, console.form), (std::set<std::string>{"Label1", "Label3", "Label5", "Label6", "Label15",
                                                                    "Label12", "Label9", "Label10", "MenuItem3"}));
    for (const ExpectedText& text : kExpected)
        EXPECT_EQ(console.form.at(text.control).text, text.english) << text.control.view();
    EXPECT_EQ(console.vars.displayLanguage, 1);
    EXPECT_EQ(console.vars.lastSlideMessage, "You past the last slide");
}

TEST_F(InterfaceLanguages, DutchGivesEveryTextOfItsSetAndNothingElse)
{
    const form::FormModel before = console.form;
    const form::ProgramState state = console.vars;
    choose("MenuItem9");
    std::set<std::string> translated;
    for (const ExpectedText& text : kExpected) {
        EXPECT_EQ(console.form.at(text.control).text, text.dutch) << text.control.view();
        if (std::string(text.design) != text.dutch)
            translated.insert(std::string(text.control.view()));
    }
    EXPECT_EQ(changed(before, console.form), translated);
    EXPECT_EQ(console.form.caption, before.caption);
    EXPECT_EQ(console.vars.displayLanguage, 2);
    EXPECT_EQ(console.vars.lastSlideMessage, "U bent de laatste dia voorbij");
    EXPECT_EQ(console.vars.slideCount, state.slideCount);
    EXPECT_EQ(console.vars.currentSlide, state.currentSlide);
}

TEST_F(InterfaceLanguages, TheSetsCoverTheSameControlsAsTheTable)
{
    EXPECT_EQ(form::translated_texts().size(), std::size(kExpected));
}

TEST_F(InterfaceLanguages, TextsOutsideTheSetsNeverChange)
{
    choose("MenuItem9");
    choose("MenuItem8");
    EXPECT_EQ(console.form.at("Label11").text, "ms.");
    EXPECT_EQ(console.form.at("Label19").text, "Show stopped");
    EXPECT_EQ(console.form.at("Button9").text, "Change slide");
    EXPECT_EQ(console.form.row("SpeedButton", 4).text, "...");
    EXPECT_EQ(console.form.at("ComboBox4").items[1], "Mode A");
    EXPECT_EQ(console.form.caption, "Velmora 3D slide viewer control");
}

TEST_F(InterfaceLanguages, LoadDefaultKeepsTheDutchTextsAndTheNextStartIsEnglish)
{
    choose("MenuItem9");
    choose("MenuItem1");
    EXPECT_EQ(console.form.at("GroupBox1").text, "Actie");
    EXPECT_EQ(console.vars.displayLanguage, 1);
    EXPECT_EQ(console.vars.lastSlideMessage, "U bent de laatste dia voorbij");
    choose("MenuItem3");

    EventLoop loop(clock);
    audio::FakeAudioLibrary freshAudio(clock);
    RecordingView freshView;
    console::Console next(clock, loop, {}, freshAudio, freshView);
    next.settings.configFolder = folder.path();
    next.FormCreate();
    EXPECT_EQ(next.form.at("Label1").text, "Viewer mode");  // the English set, not the design
    EXPECT_EQ(next.vars.displayLanguage, 1);
}

TEST_F(InterfaceLanguages, AConfigurationAskingForDutchOpensTheWindowInDutch)
{
    std::ofstream(folder.path() / "Velmora_viewer.cfg", std::ios::binary)
        << "viewer_type\r\n1\r\nmax_slide\r\n10\r\nright_lpt\r\n2\r\nviewer_mode\r\n1\r\ninterval\r\n10\r\n"
           "languagepanel\r\n1\r\nDisplay_language\r\n2\r\nViewing_time\r\n5\r\nShow_at_startup\r\n0\r\n";
    EventLoop loop(clock);
    audio::FakeAudioLibrary freshAudio(clock);
    RecordingView freshView;
    console::Console next(clock, loop, {}, freshAudio, freshView);
    next.settings.configFolder = folder.path();
    next.FormCreate();
    for (const ExpectedText& text : kExpected)
        EXPECT_EQ(next.form.at(text.control).text, text.dutch) << text.control.view();
    EXPECT_EQ(next.vars.displayLanguage, 2);
}

TEST_F(InterfaceLanguages, ChoosingALanguageDuringAShowLeavesTheShowAlone)
{
    choose("Button2");
    const bool timer1 = console.Timer1.enabled();
    const std::string status = console.form.at("Label19").text;
    choose("MenuItem9");
    EXPECT_EQ(console.Timer1.enabled(), timer1);
    EXPECT_EQ(console.form.at("Label19").text, status);
    EXPECT_FALSE(console.form.at("GroupBox2").enabled);
    EXPECT_EQ(console.form.at("GroupBox2").text, "Instellingen");
}

}  // namespace
}  // namespace velmora::testing
