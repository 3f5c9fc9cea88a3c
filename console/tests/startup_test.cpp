#include "console/tests/console_fixture.h"

namespace velmora::testing {
namespace {

using StartUp = ConsoleTest;

TEST_F(StartUp, WithoutAConfigurationFileTheWindowShowsTheDefaults)
{
    start();
    const form::FormModel& shown = view.lastRendered;
    EXPECT_EQ(shown.caption, "Velmora 3D slide viewer control");
    EXPECT_EQ(shown.at("Label19").text, "Show stopped");
    struct ReadOut {
        form::ControlName edit;
        const char* text;
    };
    const ReadOut readOuts[] = {{"Edit23", "0"}, {"Edit26", "1"}, {"Edit22", "0"}, {"Edit25", "0"}, {"Edit24", "-"}};
    for (const auto& [edit, text] : readOuts)
        EXPECT_EQ(shown.at(edit).text, text) << edit.view();
    for (const auto& [list, index] : kDefaultSelections)
        EXPECT_EQ(shown.at(list).itemIndex, index) << list.view();
    for (int row = 1; row <= form::kTrackRows; ++row)
        EXPECT_EQ(shown.row("Edit", row).text, "");
    EXPECT_EQ(shown.at("ScrollBar1").position, 0);
    EXPECT_FALSE(shown.at("CheckBox1").checked);
    EXPECT_FALSE(console.Timer1.enabled());
    EXPECT_FALSE(console.Timer2.enabled());
    EXPECT_EQ(console.vars.portAddress, 888);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(audio.calls.front(), "init 44100");
}

TEST_F(StartUp, APortThatCannotBeBoundLeavesTheCaptionErrorAndTheRestWorking)
{
    struct Case {
        const char* what;
        console::Console::PortBinder binder;
    };
    const Case cases[] = {
        {"no back-end", [](Clock&) { return device::PortLibrary{false, {}, {}, "not there", {}, {}, {}}; }},
        {"no read entry",
         [](Clock&) {
             return device::PortLibrary{true, {}, [](std::uint16_t, std::uint16_t) {}, "no Inp32", {}, {}, {}};
         }},
        {"no write entry",
         [](Clock&) {
             return device::PortLibrary{true, [](std::uint16_t) -> std::uint16_t { return 0; }, {}, "no Out32", {}, {},
                                        {}};
         }},
        {"unknown choice", [](Clock& clock) { return device::bind_port_library("carrier-pigeon", clock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audio::FakeAudioLibrary freshAudio(clock);
        RecordingView freshView;
        EventLoop freshLoop(clock);
        console::Console console(clock, freshLoop, c.binder, freshAudio, freshView);
        console.FormCreate();
        EXPECT_EQ(console.form.caption, "Error");
        // The operations go on without calling a missing entry point.
        console.click("Button3");
        console.click("Button8");
        EXPECT_EQ(console.vars.portLatch, 0);
        EXPECT_EQ(console.form.at("Edit26").text, "1");
        EXPECT_EQ(freshAudio.calls.front(), "init 44100");
    }
}

TEST_F(StartUp, TheSimulatedViewerBindsAndTheCaptionStays)
{
    start();
    EXPECT_EQ(console.form.caption, "Velmora 3D slide viewer control");
    EXPECT_TRUE(console.port.complete());
}

TEST_F(StartUp, AnAudioOutputThatCannotBeOpenedIsReportedWithItsCodeAndStartUpGoesOn)
{
    audio.failInit(audio::kDeviceUnavailable);
    start();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Error initializing audio!\r\n(Error code: 2)");
    EXPECT_EQ(console.form.at("Edit24").text, "-");
    EXPECT_EQ(console.form.at("ComboBox8").itemIndex, 1);
}

TEST_F(StartUp, TheFormIsPublishedOnlyWhenAHandlerChangedIt)
{
    start();
    const int afterStart = view.renders;
    post([](console::Console&) {});
    EXPECT_EQ(view.renders, afterStart);
    post([](console::Console& c) { c.click("Button3"); });
    EXPECT_EQ(view.renders, afterStart);  // the lamp is not part of the window
    post([](console::Console& c) { c.select("ComboBox8", 2); });
    EXPECT_EQ(view.renders, afterStart + 1);
}

}  // namespace
}  // namespace velmora::testing
