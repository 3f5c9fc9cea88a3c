/*
 * Drives the player through a whole console on a virtual clock and the fake audio library, then
 * reads the results from the form, the shared variables and the library's call log. Loads and
 * button clicks are posted to the console, and run() lets the clock advance between them. The
 * cases cover loading, following, replacing and stopping a track, and what is left in place when a
 * load or the output fails.
 */
#include "console/tests/console_fixture.h"

namespace velmora::testing {
namespace {

class Player : public ConsoleTest {
protected:
    Player()
    {
        // The fake looks a path up when a stream is created, so files may be added after the
        // start.
        start();
        audio.addFile("/tracks/a.mp3", 12.5);
        audio.addFile("/tracks/b.ogg", 13.5);
    }

    void playstream(const std::string& path)
    {
        // The path is captured by value, so the posted call does not depend on the caller's
        // string.
        post([path](console::Console& c) {
            c.vars.trackToPlay = path;
            c.player.Playstream();
        });
    }
    const form::ControlState& bar() { return console.form.at("ScrollBar1"); }
};

TEST_F(Player, ALoadedTrackStartsWithItsLengthRoundedHalfToEven)
{
    playstream("/tracks/a.mp3");
    EXPECT_EQ(console.vars.trackLength, 12.5);
    EXPECT_EQ(bar().max, 12);
    EXPECT_EQ(console.form.at("Edit25").text, "12");
    // Compared with a tolerance because 12.5 - 0.2 is not exact in binary.
    EXPECT_DOUBLE_EQ(console.vars.nextChangeTime, 12.3);
    EXPECT_TRUE(console.Timer2.enabled());
    EXPECT_TRUE(audio.playing(console.player.streamHandle()));

    playstream("/tracks/b.ogg");
    EXPECT_EQ(bar().max, 14);
    EXPECT_EQ(console.form.at("Edit25").text, "14");
}

TEST_F(Player, TheShowTickFollowsThePositionUpToTheExactLength)
{
    playstream("/tracks/a.mp3");
    run(Millis(1000));
    EXPECT_DOUBLE_EQ(console.vars.audioPosition, 1.0);
    EXPECT_EQ(bar().position, 1);
    // 21 s have now passed for a 12.5 s track. The fake caps the position at the length, so exact
    // equality holds.
    run(Millis(20000));
    EXPECT_EQ(console.vars.audioPosition, console.vars.trackLength);
    EXPECT_EQ(bar().position, 12);
}

TEST_F(Player, ASecondPlaystreamStopsAndReleasesTheFirstAndStartsFromTheBeginning)
{
    playstream("/tracks/a.mp3");
    run(Millis(3000));
    const auto first = console.player.streamHandle();
    playstream("/tracks/a.mp3");
    const auto second = console.player.streamHandle();
    EXPECT_NE(first, second);
    EXPECT_EQ(audio.openStreams(), 1);
    EXPECT_EQ(bar().position, 0);
    EXPECT_DOUBLE_EQ(console.player.positionQuery(), 0.0);
    // Position and length queries are not logged, so the last four entries are exactly what the
    // second Playstream did. The old stream goes before the new one is created.
    const std::vector<std::string> tail(audio.calls.end() - 4, audio.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"stop 1", "release 1", "create /tracks/a.mp3 -> 2", "play 2"}));
}

TEST_F(Player, AFailedLoadReportsItsCodeSetsTheAudioFaultAndKeepsThePreviousTrackValues)
{
    playstream("/tracks/a.mp3");
    // Set by hand to a running show, so that the stopped label below is a real change.
    console.form.at("Label19").text = "Show running!";
    console.form.at("Label19").color = form::kColorLime;
    console.Timer1.setEnabled(true);

    // The first pass releases the good track. The second starts from handle 0, where stop fails
    // with kBadHandle, but the failed create overwrites that code and 3 is reported again.
    for (const char* path : {"", "/tracks/missing.wav"}) {
        SCOPED_TRACE(path);
        view.messages.clear();
        playstream(path);
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0], "Error loading music! Check the file\r\n(Error code: 3)");
        EXPECT_TRUE(console.vars.audioFault);
        EXPECT_EQ(console.form.at("Label19").text, "Show stopped");
        EXPECT_EQ(console.form.at("Label19").color, form::kColorNone);
        EXPECT_EQ(console.player.streamHandle(), 0u);
        // Playstream returns before it stores a length, so the values of the 12.5 s track remain.
        EXPECT_EQ(console.vars.trackLength, 12.5);
        EXPECT_EQ(bar().max, 12);
        EXPECT_EQ(console.form.at("Edit25").text, "12");
        EXPECT_TRUE(console.Timer1.enabled());
        EXPECT_TRUE(console.Timer2.enabled());
        EXPECT_LT(console.player.positionQuery(), 0.0);
    }
    // A good load afterwards leaves the fault and the label as they are.
    playstream("/tracks/b.ogg");
    EXPECT_TRUE(console.vars.audioFault);
    EXPECT_EQ(console.form.at("Label19").text, "Show stopped");
}

TEST_F(Player, StopHoldsThePositionAndClearsTheReadOuts)
{
    playstream("/tracks/a.mp3");
    run(Millis(2000));
    post([](console::Console& c) { c.click("Button7"); });
    EXPECT_EQ(bar().position, 0);
    EXPECT_EQ(console.form.at("Edit25").text, "0");
    EXPECT_FALSE(console.Timer2.enabled());
    EXPECT_EQ(bar().max, 12);
    EXPECT_EQ(console.vars.trackLength, 12.5);
    run(Millis(5000));
    // The clock ran 5 s further, yet the track still stands where it was stopped.
    EXPECT_DOUBLE_EQ(console.player.positionQuery(), 2.0);
}

TEST_F(Player, StopBeforeAnyTrackFailsQuietly)
{
    // Stopping handle 0 fails in the library, but Button7Click ignores the result and resets the
    // read-outs all the same.
    post([](console::Console& c) { c.click("Button7"); });
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(bar().position, 0);
    EXPECT_EQ(console.form.at("Edit25").text, "0");
    EXPECT_FALSE(console.Timer2.enabled());
}

TEST_F(Player, AnOutputThatFailedToOpenMakesEveryLoadFailWithItsCode)
{
    audio::FakeAudioLibrary silent(clock);
    silent.failInit(audio::kDeviceUnavailable);
    // The file is known, so the load can fail only because the output never opened.
    silent.addFile("/tracks/a.mp3", 12.5);
    RecordingView freshView;
    EventLoop freshLoop(clock);
    console::Console fresh(
        clock, freshLoop, [](Clock&) { return device::PortLibrary{}; }, silent, freshView);
    fresh.FormCreate();
    fresh.vars.trackToPlay = "/tracks/a.mp3";
    fresh.player.Playstream();
    ASSERT_EQ(freshView.messages.size(), 2u);
    // The code comes from createStream, which refuses with kNoOutput, and not from the failed
    // init.
    EXPECT_EQ(freshView.messages[1], "Error loading music! Check the file\r\n(Error code: 1)");
}

}  // namespace
}  // namespace velmora::testing
