#include "console/tests/console_fixture.h"
#include "device/viewer_sequences.h"

namespace velmora::testing {
namespace {

using device::HandButton;

class ViewerOperations : public ConsoleTest {
protected:
    ViewerOperations()
    {
        start();
        audio.addFile("/tracks/intro.mp3", 30.0);
    }

    void playTrack()
    {
        console.vars.trackTable.cell(1, 1) = "/tracks/intro.mp3";
        post([](console::Console& c) { c.click("Image1"); });
    }
};

TEST_F(ViewerOperations, LampButtonsSwitchTheLampAndSetTheLatch)
{
    post([](console::Console& c) { c.click("Button3"); });
    EXPECT_TRUE(viewer.state().lamp);
    EXPECT_EQ(viewer.state().data, 0x02);
    EXPECT_EQ(console.vars.portLatch, 0x02);
    post([](console::Console& c) { c.click("Button4"); });
    EXPECT_FALSE(viewer.state().lamp);
    EXPECT_EQ(console.vars.portLatch, 0x00);
}

TEST_F(ViewerOperations, ChangeSlideAdvancesTheDrumLeavesTheLampOnAndCountsNothing)
{
    const Micros before = clock.now();
    post([](console::Console& c) { c.click("Button1"); });
    EXPECT_NEAR(elapsedMs(before), 600, 2);
    const device::ViewerState state = viewer.state();
    EXPECT_EQ(state.slide, 1);
    EXPECT_TRUE(state.lamp);
    EXPECT_FALSE(state.motor);
    EXPECT_EQ(console.vars.portLatch, 0x02);
    EXPECT_EQ(console.form.at("Edit23").text, "0");
}

TEST_F(ViewerOperations, ReturnToZeroAtZeroLastsHalfASecondWithoutAMotorPulse)
{
    playTrack();
    post([](console::Console& c) { c.click("Button3"); });
    console.vars.currentSlide = 4;
    console.vars.currentLanguage = 3;
    console.vars.elapsedMs = 1200;
    console.vars.presentationActive = true;
    console.form.at("Edit22").text = "1200";

    const Micros before = clock.now();
    post([](console::Console& c) { c.click("Button8"); });
    EXPECT_NEAR(elapsedMs(before), 500, 2);
    EXPECT_FALSE(viewer.state().lamp);
    EXPECT_EQ(viewer.state().slide, 0);
    EXPECT_FALSE(audio.playing(console.player.streamHandle()));  // the audio stopped
    EXPECT_EQ(console.form.at("Edit25").text, "0");
    EXPECT_EQ(console.vars.currentSlide, 0);
    EXPECT_EQ(console.vars.currentLanguage, 1);
    EXPECT_EQ(console.vars.elapsedMs, 0);
    EXPECT_FALSE(console.vars.presentationActive);
    EXPECT_EQ(console.form.at("Edit23").text, "0");
    EXPECT_EQ(console.form.at("Edit22").text, "1200");  // keeps its text
    EXPECT_TRUE(console.Timer1.enabled());
    EXPECT_FALSE(console.Timer2.enabled());
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(ViewerOperations, ReturnToZeroRunsTheMotorUntilTheZeroSensorReports)
{
    for (int k : {1, 7, 9}) {
        SCOPED_TRACE(k);
        viewer.reset(10, k);
        const Micros before = clock.now();
        post([](console::Console& c) { c.click("Button8"); });
        // 500 ms settle, then the motor turns (10 - k) positions of 600 ms.
        EXPECT_NEAR(elapsedMs(before), 500 + (10 - k) * 600, 5);
        const device::ViewerState state = viewer.state();
        EXPECT_EQ(state.slide, 0);
        EXPECT_TRUE(state.atZero);
        EXPECT_FALSE(state.motor);
        EXPECT_EQ(state.data, 0);
        EXPECT_EQ(console.vars.portLatch, 0);
    }
}

TEST_F(ViewerOperations, AViewerThatNeverReachesZeroHasItsMotorSwitchedOffAndTheOperatorIsTold)
{
    // A broken zero sensor: the status always says "away from zero". Each
    // read takes a little time, as on a real port.
    std::vector<int> writes;
    portBinder = [&writes](Clock& clock) {
        auto read = [&clock](std::uint16_t) -> std::uint16_t {
            clock.sleep(Micros(100));
            return 0x30;
        };
        return device::PortLibrary{
            true, read, [&writes](std::uint16_t, std::uint16_t value) { writes.push_back(value); }, "", {}, {}, {}};
    };
    post([](console::Console& c) { c.viewer.bindPort(); });
    console.vars.currentSlide = 3;
    const Micros before = clock.now();
    post([](console::Console& c) { c.click("Button8"); });
    EXPECT_NEAR(elapsedMs(before), 500 + device::kZeroSearchLimit.count(), 5);
    EXPECT_EQ(writes, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(console.vars.currentSlide, 0);  // the rest of the operation completed
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("did not reach its zero position"), std::string::npos);
}

TEST_F(ViewerOperations, TheHandButtonScanKeepsTheLampAndTheHighestCodeWins)
{
    post([](console::Console& c) { c.click("Button3"); });
    EXPECT_EQ(console.viewer.button_pressed(), 0);
    EXPECT_EQ(console.vars.portLatch, 0x32);
    EXPECT_EQ(viewer.state().data, 0x02);  // the select lines stay with the console
    EXPECT_TRUE(viewer.state().lamp);

    viewer.press(HandButton::Next, 300);
    EXPECT_EQ(console.viewer.button_pressed(), 1);
    viewer.press(HandButton::Language2, 300);
    EXPECT_EQ(console.viewer.button_pressed(), 3);
    viewer.press(HandButton::Language4, 300);
    EXPECT_EQ(console.viewer.button_pressed(), 5);
}

TEST_F(ViewerOperations, ClicksOnControlsThatADisabledGroupHoldsAreDropped)
{
    console.form.at("Button3").enabled = false;
    post([](console::Console& c) { c.click("Button3"); });
    EXPECT_FALSE(viewer.state().lamp);
}

}  // namespace
}  // namespace velmora::testing
