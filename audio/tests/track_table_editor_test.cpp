/*
 * Checks how the track table, one file path per row and language, is shown, filled and previewed
 * through the form. A language chosen in ComboBox8 decides which cell a row shows, which cell a
 * chosen file goes into and which cell a preview plays. Rows show only the name part of a path,
 * while the table keeps the full path.
 */
#include "audio/track_table_editor.h"
#include "console/tests/console_fixture.h"

#include <filesystem>

namespace velmora::testing {
namespace {

// A drive colon counts as a separator even without a slash, a text with no separator comes back
// whole, and a path ending in a separator gives an empty name.
TEST(NamePart, IsTheTextAfterTheLastBackslashSlashOrColon)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Shows\\nl\\slide5.mp3", "slide5.mp3"},
        {"/home/museum/tracks/intro.ogg", "intro.ogg"},
        {"C:intro.wav", "intro.wav"},
        {"12.75", "12.75"},
        {"", ""},
        {"/tracks/", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(audio::name_part(path), name) << path;
}

class TrackTable : public ConsoleTest {
protected:
    TrackTable() { start(); }

    void selectLanguage(int index)
    {
        post([index](console::Console& c) { c.select("ComboBox8", index); });
    }
    // Takes two steps, as the dialog does: the click asks the view for a file, and the answer
    // arrives later as a separate call with the same row.
    void chooseFile(int row, const std::string& path)
    {
        post([row](console::Console& c) { c.click("SpeedButton" + std::to_string(row)); });
        post([row, path](console::Console& c) { c.audioFileChosen(row, path); });
    }
    const std::string& rowText(int row) { return console.form.row("Edit", row).text; }
};

TEST_F(TrackTable, TheEmptyItemOfTheSelectorShowsLanguageOne)
{
    // Written straight into the table, so the row shows these names only after a language is
    // selected.
    console.vars.trackTable.cell(3, 1) = "/tracks/en/three.mp3";
    console.vars.trackTable.cell(3, 2) = "/tracks/nl/drie.mp3";
    // Language two comes first so that the row has a different name to lose when item 0 falls back
    // to language one.
    selectLanguage(2);
    EXPECT_EQ(rowText(3), "drie.mp3");
    selectLanguage(0);
    EXPECT_EQ(console.form.at("ComboBox8").itemIndex, 1);
    EXPECT_EQ(rowText(3), "three.mp3");
}

TEST_F(TrackTable, AFileChosenForRowFiveInLanguageTwoShowsWithLanguageTwoOnly)
{
    selectLanguage(2);
    chooseFile(5, "/museum/nl/vijf.mp3");
    EXPECT_EQ(rowText(5), "vijf.mp3");
    EXPECT_EQ(console.vars.trackTable.cell(5, 2), "/museum/nl/vijf.mp3");
    // Both the row text and the cell are checked: an empty row alone would not show that the path
    // was kept out of the other languages.
    for (int language : {1, 3, 4}) {
        selectLanguage(language);
        EXPECT_EQ(rowText(5), "") << language;
        EXPECT_EQ(console.vars.trackTable.cell(5, language), "") << language;
    }
    selectLanguage(2);
    EXPECT_EQ(rowText(5), "vijf.mp3");
}

TEST_F(TrackTable, TheDialogStartsInTheWorkingFolderThenAtTheLastChosenFile)
{
    const auto workingFolder = std::filesystem::current_path();
    post([](console::Console& c) { c.click("SpeedButton2"); });
    ASSERT_EQ(view.fileRequests.size(), 1u);
    EXPECT_EQ(view.fileRequests[0].row, 2);
    EXPECT_EQ(view.fileRequests[0].initialLocation, workingFolder.string());
    EXPECT_EQ(view.fileRequests[0].filter, "Audio file |*.wav;*.mp3;*.mp2;*.mp1;*.aif;*.ogg");

    post([](console::Console& c) { c.audioFileChosen(2, "/museum/en/two.wav"); });
    // Another language and another row are used to show that the last chosen file is remembered
    // once for the whole table.
    selectLanguage(3);
    post([](console::Console& c) { c.click("SpeedButton17"); });
    EXPECT_EQ(view.fileRequests.back().initialLocation, "/museum/en/two.wav");
    // Choosing a file in another folder must not move the process's working folder.
    EXPECT_EQ(std::filesystem::current_path(), workingFolder);
}

TEST_F(TrackTable, ACancelledChoiceChangesNothing)
{
    post([](console::Console& c) { c.click("SpeedButton4"); });
    // A cancelled dialog sends nothing back.
    EXPECT_EQ(rowText(4), "");
    // The click alone must not write to the table or to the remembered file.
    EXPECT_EQ(console.vars.trackTable.cell(4, 1), "");
    EXPECT_EQ(console.vars.lastAudioFile, "");
}

TEST_F(TrackTable, PreviewingAnEmptyCellReportsTheLoadErrorAndStillShowsTheRowName)
{
    console.vars.presentationActive = true;
    // The text differs from the empty cell, so Edit24 below shows that a preview takes the name
    // from the row's edit box and not from the table.
    console.form.at("Edit6").text = "typed by hand";
    post([](console::Console& c) { c.click("Image6"); });
    ASSERT_EQ(view.messages.size(), 1u);
    // rfind from position 0 is a prefix test, which leaves the error code itself open.
    EXPECT_EQ(view.messages[0].rfind("Error loading music! Check the file\r\n(Error code: ", 0), 0u);
    EXPECT_TRUE(console.vars.audioFault);
    EXPECT_FALSE(console.vars.presentationActive);
    EXPECT_EQ(console.form.at("Edit24").text, "typed by hand");
}

TEST_F(TrackTable, APreviewPlaysTheCellOfTheSelectedLanguage)
{
    // Only this path is known to the library, so playing the cell of another language would report
    // a load error.
    audio.addFile("/museum/de/sieben.mp3", 40.0);
    selectLanguage(3);
    chooseFile(7, "/museum/de/sieben.mp3");
    post([](console::Console& c) { c.click("Image7"); });
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(console.vars.trackToPlay, "/museum/de/sieben.mp3");
    EXPECT_EQ(console.form.at("Edit24").text, "sieben.mp3");
    EXPECT_EQ(console.form.at("Edit25").text, "40");
    EXPECT_TRUE(console.Timer2.enabled());
}

}  // namespace
}  // namespace velmora::testing
