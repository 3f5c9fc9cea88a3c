// Recording the change moments of mode C.

#include "core/tests/portable_test_support.h"
#include "show/number_text.h"
#include "show/tests/show_fixture.h"

#include <clocale>
#include <cstdlib>

namespace velmora::testing {
namespace {

class Recording : public ShowTest {
protected:
    void SetUp() override
    {
        configure({.mode = 3, .slides = 10, .languages = 2});
        addTrack(1, 2, 120.0);
        console.form.at("ComboBox8").itemIndex = 2;
        console.vars.lastSlideMessage = "You past the last slide";
    }
    void pressChangeSlide() { click("Button9"); }
};

TEST_F(Recording, TenSlidesStoreEightMomentsAndTheNinthPressEndsIt)
{
    click("Button5");
    EXPECT_EQ(drumSlide(), 1);
    EXPECT_TRUE(viewer.state().lamp);
    EXPECT_TRUE(console.vars.recordingActive);
    for (int press = 1; press <= 8; ++press) {
        run(Micros(3'000'000));
        pressChangeSlide();
        EXPECT_EQ(drumSlide(), press + 1);
        EXPECT_EQ(shown("Edit23"), std::to_string(press + 2));
        EXPECT_EQ(shown("Edit22"), "2");
    }
    // Rows 2..9 of column 2 hold the sampled positions, rising.
    double previous = 0;
    for (int row = 2; row <= 9; ++row) {
        const std::string& moment = console.vars.trackTable.cell(row, 2);
        const double seconds = show::moment_from_text(moment);
        EXPECT_GT(seconds, previous) << row << ": " << moment;
        previous = seconds;
        EXPECT_EQ(shown(form::ControlName("Edit22")), "2");
    }
    EXPECT_EQ(console.form.row("Edit", 9).text, console.vars.trackTable.cell(9, 2));  // the rows show the column
    EXPECT_EQ(console.vars.trackTable.cell(10, 2), "");
    EXPECT_EQ(console.vars.trackTable.cell(2, 1), "");

    pressChangeSlide();
    EXPECT_FALSE(console.vars.recordingActive);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "You past the last slide");
    EXPECT_FALSE(audio.playing(console.player.streamHandle()));
    EXPECT_FALSE(viewer.state().lamp);
    EXPECT_EQ(drumSlide(), 9);  // not turned home
    EXPECT_EQ(console.vars.trackTable.cell(10, 2), "");
}

TEST_F(Recording, AMomentIsThePositionOfTheLatestTick)
{
    click("Button5");
    run(Micros(12'620'000));
    const double sampled = console.vars.audioPosition;
    const double playing = console.player.positionQuery();
    EXPECT_LT(sampled, playing);
    EXPECT_GT(sampled, playing - 0.25);
    pressChangeSlide();
    EXPECT_EQ(console.vars.trackTable.cell(2, 2), show::general_text(sampled));
    EXPECT_EQ(show::moment_from_text(console.vars.trackTable.cell(2, 2)), sampled);
}

TEST_F(Recording, WithTwoSlidesTheFirstPressEndsItAndStoresNothing)
{
    configure({.mode = 3, .slides = 2, .languages = 2});
    click("Button5");
    run(Micros(5'000'000));
    pressChangeSlide();
    EXPECT_FALSE(console.vars.recordingActive);
    EXPECT_EQ(view.messages, std::vector<std::string>{"You past the last slide"});
    for (int row = 2; row <= form::kTrackRows; ++row)
        EXPECT_EQ(console.vars.trackTable.cell(row, 2), "") << row;
}

TEST_F(Recording, APressAfterTheRecordingWasInterruptedEndsItWithoutStoring)
{
    for (const char* interruption : {"Button6", "Button8"}) {
        SCOPED_TRACE(interruption);
        view.messages.clear();
        click("Button5");
        run(Micros(5'000'000));
        click(interruption);  // "Stop show" or "Return to zero": the row count is 0
        EXPECT_TRUE(console.vars.recordingActive);
        pressChangeSlide();
        EXPECT_FALSE(console.vars.recordingActive);
        EXPECT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(console.vars.trackTable.cell(1, 2), "/tracks/lang2/slide1.wav");
        for (int row = 2; row <= form::kTrackRows; ++row)
            EXPECT_EQ(console.vars.trackTable.cell(row, 2), "") << row;
    }
}

TEST_F(Recording, AStoppedPresentationDoesNotStepTheDrumDuringARecording)
{
    // Mode-C moments already in the table, and a presentation stopped half-way.
    console.vars.trackTable.cell(2, 2) = "1";
    console.vars.trackTable.cell(3, 2) = "2";
    console.vars.presentationActive = true;
    click("Button5");
    EXPECT_FALSE(console.vars.presentationActive);
    run(Micros(10'000'000));
    EXPECT_EQ(drumSlide(), 1);
}

// A comma locale, made for the test from the system's locale sources.
bool use_comma_locale(const std::string& folder)
{
    const std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    velmora::testing::set_env("LOCPATH", folder.c_str());
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST_F(Recording, TheMomentHasAPointUnderACommaLocaleWhileTheDisplayHasTheComma)
{
    if (!use_comma_locale(folder.path().string()))
        GTEST_SKIP() << "no de_DE locale source to build a comma locale from";
    EXPECT_EQ(show::locale_decimal_separator(), ',');
    click("Button5");
    run(Micros(12'620'000));
    console.vars.audioPosition = 12.5;  // as if the latest tick had sampled it
    pressChangeSlide();
    EXPECT_EQ(console.vars.trackTable.cell(2, 2), "12.5");
    // Mode B shows the position with the locale's separator.
    EXPECT_EQ(show::general_text(12.5, show::locale_decimal_separator()), "12,5");
    std::setlocale(LC_NUMERIC, "C");
    velmora::testing::set_env("LOCPATH", nullptr);
}

TEST_F(Recording, TheEditorStoresMomentsByteForByteAsPressesDoUnderACommaLocale)
{
    if (!use_comma_locale(folder.path().string()))
        GTEST_SKIP() << "no de_DE locale source to build a comma locale from";
    const std::vector<double> positions = {0.25, 12.5, 1.0 / 3, 60.0, 100.125, 1e-7};
    click("Button5");
    for (double position : positions) {
        console.vars.audioPosition = position;
        pressChangeSlide();
    }
    std::vector<std::string> recorded;
    for (int row = 2; row <= 9; ++row) {
        recorded.push_back(console.vars.trackTable.cell(row, 2));
        console.vars.trackTable.cell(row, 2) = "";
    }
    EXPECT_EQ(recorded[1], "12.5");

    post([&](console::Console& c) { c.show.recording.storeEditedMoments(2, positions); });
    for (int row = 2; row <= 9; ++row) {
        EXPECT_EQ(console.vars.trackTable.cell(row, 2), recorded[std::size_t(row - 2)]) << row;
        EXPECT_EQ(console.form.row("Edit", row).text, recorded[std::size_t(row - 2)]) << row;  // the rows show them
    }
    std::setlocale(LC_NUMERIC, "C");
    velmora::testing::set_env("LOCPATH", nullptr);
}

TEST_F(Recording, TheEditorStoresIntoRowsTwoToNMinusOneOnly)
{
    console.vars.trackTable.cell(5, 2) = "44";
    console.vars.trackTable.cell(10, 2) = "/tracks/keep.wav";
    post([](console::Console& c) { c.show.recording.storeEditedMoments(2, {1, 2, 3}); });
    EXPECT_EQ(console.vars.trackTable.cell(1, 2), "/tracks/lang2/slide1.wav");
    EXPECT_EQ(console.vars.trackTable.cell(4, 2), "3");
    EXPECT_EQ(console.vars.trackTable.cell(5, 2), "44");  // past the moments: kept
    post([](console::Console& c) { c.show.recording.storeEditedMoments(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); });
    EXPECT_EQ(console.vars.trackTable.cell(9, 2), "8");
    EXPECT_EQ(console.vars.trackTable.cell(10, 2), "/tracks/keep.wav");
    EXPECT_EQ(console.vars.trackTable.cell(2, 1), "");  // another column
}

TEST_F(Recording, TheEditorOpensOnModeCWithATrackWhileNoShowRuns)
{
    console.vars.trackTable.cell(2, 2) = "12.5";
    show::ChangeMomentSheet sheet = console.show.recording.editableSheet();
    EXPECT_EQ(sheet.column, 2);
    EXPECT_EQ(sheet.slideCount, 10);
    EXPECT_EQ(sheet.trackPath, "/tracks/lang2/slide1.wav");
    ASSERT_EQ(sheet.momentCells.size(), 8u);
    EXPECT_EQ(sheet.momentCells[0], "12.5");

    console.form.at("ComboBox8").itemIndex = 1;  // a column without a track
    EXPECT_EQ(console.show.recording.editableSheet().trackPath, "");
    console.form.at("ComboBox8").itemIndex = 2;
    console.form.at("ComboBox4").itemIndex = 2;  // mode B
    EXPECT_EQ(console.show.recording.editableSheet().trackPath, "");
    console.form.at("ComboBox4").itemIndex = 3;
    startShow();
    EXPECT_EQ(console.show.recording.editableSheet().trackPath, "");
}

TEST(NumberText, GeneralFormatAndMomentsRead)
{
    EXPECT_EQ(show::general_text(12.5), "12.5");
    EXPECT_EQ(show::general_text(0.1 + 0.2), "0.3");
    EXPECT_EQ(show::general_text(60), "60");
    EXPECT_EQ(show::general_text(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(show::general_text(-1), "-1");
    const std::pair<const char*, double> moments[] = {
        {"12.5", 12.5}, {"  7", 7.0}, {"1e1", 10.0}, {".5", 0.5},  {"12,5", 0.0}, {"", 0.0},
        {"12.5s", 0.0}, {"abc", 0.0}, {"-3", 0.0},   {"inf", 0.0}, {"nan", 0.0},  {"/tracks/a.wav", 0.0},
    };
    for (const auto& [text, seconds] : moments)
        EXPECT_EQ(show::moment_from_text(text), seconds) << '"' << text << '"';
}

}  // namespace
}  // namespace velmora::testing
