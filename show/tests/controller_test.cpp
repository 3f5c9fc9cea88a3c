// Starting and stopping the show, the halt on an audio fault, and what the
// poll does while no show runs.

#include "show/tests/show_fixture.h"

namespace velmora::testing {
namespace {

using device::HandButton;

// Mode A with three 30 s tracks in one language and a view time of 2 s: a slide stays up for about
// 32 s unless a button is pressed, which leaves room for the short waits in these tests.
class ShowController : public ShowTest {
protected:
    void SetUp() override
    {
        configure({.mode = 1, .slides = 3, .languages = 1, .viewTime = 2});
        for (int row = 1; row <= 3; ++row)
            addTrack(row, 1, 30.0);
    }
    bool manualControlsEnabled() const
    {
        // True only when all six controls are enabled, the same set that
        // setManualControlsEnabled() switches.
        const form::FormModel& f = console.form;
        return f.at("Button1").enabled && f.at("Button3").enabled && f.at("Button4").enabled &&
               f.at("Button8").enabled && f.at("GroupBox2").enabled && f.at("GroupBox3").enabled;
    }
};

TEST_F(ShowController, StartShowLocksTheControlsHomesTheDrumAndWaitsForVisitors)
{
    EXPECT_EQ(console.Timer1.interval(), 5000);
    // The drum is set away from zero first, so reading slide 0 after the start shows that it was
    // homed.
    viewer.reset(21, 4);
    startShow();
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_FALSE(manualControlsEnabled());
    EXPECT_TRUE(console.form.at("Button2").enabled);
    EXPECT_TRUE(console.form.at("Button6").enabled);
    const form::ControlState& status = console.form.at("Label19");
    EXPECT_EQ(status.text, "Show running!");
    EXPECT_EQ(status.color, form::kColorLime);
    EXPECT_TRUE(console.Timer1.enabled());
    EXPECT_TRUE(console.Timer2.enabled());
    EXPECT_EQ(console.Timer1.interval(), 100);
    // The operator's clicks on the locked controls are dropped.
    click("Button3");
    EXPECT_FALSE(viewer.state().lamp);
    // A file chosen in a dialog opened before the show started comes too late.
    post([](console::Console& c) { c.audioFileChosen(2, "/elsewhere/late.wav"); });
    // Row 2 of language 1 still holds the fixture's path, so the late choice was dropped.
    EXPECT_EQ(console.vars.trackTable.cell(2, 1), "/tracks/lang1/slide2.wav");

    // The poll stays at 100 ms for the rest of the run, also after a stop.
    click("Button6");
    click("Button8");
    EXPECT_EQ(console.Timer1.interval(), 100);
}

TEST_F(ShowController, StopShowMidPresentationLeavesTheDrumWhereItIs)
{
    startShow();
    press(HandButton::Next);
    // Both conditions are needed: the drum alone could already show slide 1 while the step is
    // still being finished.
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1 && shown("Edit23") == "1"; }));
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 2 && shown("Edit23") == "2"; }));
    run(Micros(3'000'000));

    click("Button6");
    EXPECT_FALSE(console.Timer1.enabled());
    EXPECT_FALSE(console.Timer2.enabled());
    EXPECT_FALSE(audio.playing(console.player.streamHandle()));
    EXPECT_EQ(shown("Label19"), "Show stopped");
    EXPECT_EQ(console.form.at("Label19").color, form::kColorNone);
    EXPECT_EQ(shown("Edit22"), "0");
    EXPECT_EQ(shown("Edit23"), "0");
    EXPECT_EQ(shown("Edit26"), "1");
    EXPECT_TRUE(manualControlsEnabled());
    EXPECT_FALSE(viewer.state().lamp);
    EXPECT_EQ(drumSlide(), 2);
    // A minute is longer than the 30 s track plus the 2 s view time, so a presentation that was
    // still alive would have moved the drum.
    run(Micros(60'000'000));
    EXPECT_EQ(drumSlide(), 2);

    // The next start homes it.
    startShow();
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_EQ(shown("Label19"), "Show running!");
}

TEST_F(ShowController, AnAudioFaultHaltsTheShowUntilItIsStartedAgain)
{
    // Only slide 2 lacks its file: the first press plays normally and the second one meets the
    // fault.
    console.vars.trackTable.cell(2, 1) = "/tracks/missing.wav";
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
    run(Micros(200'000));
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.vars.audioFault; }));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Error loading music! Check the file\r\n(Error code: 3)");
    EXPECT_EQ(shown("Label19"), "Show stopped");
    // A halt is not a stop: the controls stay locked and the poll keeps running, but read_button()
    // returns at once because audioFault is set.
    EXPECT_FALSE(manualControlsEnabled());
    EXPECT_TRUE(console.Timer1.enabled());

    // Halted: visitors are not served, nothing moves by itself.
    run(Micros(1'000'000));
    // Read one second into the halt and compared 40 s later, again longer than a track and its
    // view time together.
    const int halted = drumSlide();
    press(HandButton::Next);
    run(Micros(40'000'000));
    EXPECT_EQ(drumSlide(), halted);
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_LE(audio.openStreams(), 1);

    startShow();
    // Slide 2 still has no file, but start() cleared the fault and slide 1 plays as before.
    EXPECT_FALSE(console.vars.audioFault);
    EXPECT_EQ(drumSlide(), 0);
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
}

TEST_F(ShowController, NoVisitorIsServedWhileTheShowIsStopped)
{
    startShow();
    click("Button6");
    // "Return to zero" switches the poll on again.
    click("Button8");
    EXPECT_TRUE(console.Timer1.enabled());
    // The poll runs here, so it is running_ being false that keeps both kinds of button from being
    // served.
    for (HandButton button : {HandButton::Next, HandButton::Language1}) {
        press(button);
        run(Micros(1'000'000));
    }
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_FALSE(console.vars.presentationActive);
    EXPECT_TRUE(stepStarts().empty());
}

TEST_F(ShowController, StartShowWhileAPresentationRunsHomesTheDrumAndResets)
{
    startShow();
    press(HandButton::Next);
    // Waits until slide 1 is really up, so that the zeros checked after the restart are a change
    // and not the initial values.
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1 && shown("Edit23") == "1"; }));
    startShow();
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_FALSE(console.vars.presentationActive);
    EXPECT_EQ(console.vars.currentSlide, 0);
    EXPECT_EQ(shown("Edit23"), "0");
    EXPECT_FALSE(audio.playing(console.player.streamHandle()));
}

TEST_F(ShowController, TheShowTickOnlyMovesTheScrollBarWhileNoPresentationRuns)
{
    configure({.mode = 2, .slides = 3});
    console.vars.trackTable.cell(1, 1) = "/tracks/lang1/slide1.wav";
    click("Image1");  // a preview: 30 s of track
    run(Micros(12'400'000));
    // No show was started, so presentationActive is false and Timer2Timer() returns before it
    // reaches mode B's tick. The bar counts whole seconds: 12.4 s of track shows as 12.
    EXPECT_EQ(console.form.at("ScrollBar1").position, 12);
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_TRUE(stepStarts().empty());
}

}  // namespace
}  // namespace velmora::testing
