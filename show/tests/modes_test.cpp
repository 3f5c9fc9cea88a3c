// The four presentation modes, served to visitors on the simulated viewer in
// virtual time.

#include "show/tests/show_fixture.h"

namespace velmora::testing {
namespace {

using device::HandButton;

// The show is already running when a test body begins, so the first press starts the presentation.
// The tracks last 5 s in language 1 and 4 s in language 2.
class ModeA : public ShowTest {
protected:
    void SetUp() override
    {
        configure({.mode = 1, .slides = 3, .languages = 2, .viewTime = 2});
        for (int row = 1; row <= 3; ++row) {
            addTrack(row, 1, 5.0);
            addTrack(row, 2, 4.0);
        }
        startShow();
    }
};

TEST_F(ModeA, ThreeSlidesEachAfterItsTrackAndTheViewTimeThenTheDrumGoesHome)
{
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return shown("Edit23") == "1"; }));
    EXPECT_EQ(drumSlide(), 1);
    EXPECT_TRUE(viewer.state().lamp);
    EXPECT_EQ(shown("Edit24"), "slide1.wav");
    EXPECT_EQ(shown("Edit26"), "1");

    // After the track (5 s, threshold 4.8 s) the view time is counted in
    // 250 ms ticks; at 2250 ms the next slide follows.
    std::vector<std::string> counted;
    ASSERT_TRUE(runUntil([&] {
        // The condition is evaluated over and over while virtual time advances; storing a value
        // only when it differs from the last one turns the readings into the sequence of counts.
        // It ends at 2250 because the count has to pass the 2000 ms of view time: 2000 itself is
        // not enough.
        if (counted.empty() || counted.back() != shown("Edit22"))
            counted.push_back(shown("Edit22"));
        return drumSlide() == 2;
    }));
    EXPECT_EQ(counted,
              (std::vector<std::string>{"0", "250", "500", "750", "1000", "1250", "1500", "1750", "2000", "2250"}));
    ASSERT_TRUE(runUntil([&] { return shown("Edit23") == "4"; }));  // slide 3 came: the end marker
    EXPECT_EQ(drumSlide(), 3);

    ASSERT_TRUE(runUntil([&] { return shown("Edit23") == "0" && !console.vars.presentationActive; }));
    const std::vector<Micros> steps = stepStarts();
    // The 28 ticks below work out like this: tick 20, at 5.0 s, is the first one past the 4.8 s
    // threshold and counts 250. Tick 28, at 7.0 s, is the ninth to count and reaches 9 x 250 =
    // 2250, which brings the next slide.
    ASSERT_EQ(steps.size(), 3u);
    // Each step: 600 ms pulse, 1000 ms wait, 5 s of track, 28 ticks of 250 ms
    // counted from the track's start.
    EXPECT_NEAR(seconds(steps[1] - steps[0]), 1.6 + 7.0, 0.02);
    EXPECT_NEAR(seconds(steps[2] - steps[1]), 1.6 + 7.0, 0.02);
    // After the last slide's track and view time: 1.5 s, then lamp off and home.
    EXPECT_NEAR(seconds(firstAllOffAfter(steps[2]) - steps[2]), 1.6 + 7.0 + 1.5, 0.02);
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_FALSE(viewer.state().lamp);
    EXPECT_FALSE(viewer.state().motor);
    EXPECT_EQ(shown("Label19"), "Show running!");
    EXPECT_TRUE(console.Timer1.enabled());
    EXPECT_EQ(console.Timer1.interval(), 100);
    // Three tracks were played, so the streams of the earlier slides must have been released.
    EXPECT_LE(audio.openStreams(), 1);
}

TEST_F(ModeA, TheNextSlideButtonSkipsAheadWithoutWaitingForTheTrack)
{
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
    run(Micros(2'000'000));
    press(HandButton::Next);
    // The 2 s limit is what proves the skip: 2 s into a 5 s track, the change would otherwise come
    // only after the rest of the track and the view time.
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 2; }, Micros(2'000'000)));
    ASSERT_TRUE(runUntil([&] { return shown("Edit24") == "slide2.wav"; }, Micros(2'000'000)));
}

TEST_F(ModeA, LanguageButtons)
{
    struct Case {
        const char* what;
        int languages;
        HandButton button;
        bool beforeFirstSlide;
        const char* expectedTrack;  // what Edit24 shows afterwards
    };
    // A track started with its slide shows the bare file name, while one started by a language
    // button shows the full path. That is how the expected text tells a switch from no switch.
    const Case cases[] = {
        {"language 2 offered: the slide's track in language 2, with its folder", 2, HandButton::Language2, false,
         "/tracks/lang2/slide1.wav"},
        {"language 2 not offered: nothing", 1, HandButton::Language2, false, "slide1.wav"},
        {"language 1 while it plays: nothing", 2, HandButton::Language1, false, "slide1.wav"},
        {"before the first slide: ignored", 2, HandButton::Language2, true, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configure({.mode = 1, .slides = 3, .languages = c.languages, .viewTime = 2});
        startShow();
        const std::size_t createdBefore = audio.calls.size();
        // A marker that no track name matches: if it is still there at the end, no track was
        // announced.
        post([](console::Console& console) { console.form.at("Edit24").text = "-"; });
        if (!c.beforeFirstSlide) {
            press(HandButton::Next);
            ASSERT_TRUE(runUntil([&] { return shown("Edit23") == "1"; }));
        }
        press(c.button);
        // Long enough for several polls of 100 ms, yet far shorter than the track, so the drum
        // must still be on the same slide.
        run(Micros(400'000));
        EXPECT_EQ(shown("Edit24"), c.expectedTrack);
        EXPECT_EQ(drumSlide(), c.beforeFirstSlide ? 0 : 1);
        if (c.beforeFirstSlide) {
            EXPECT_EQ(audio.calls.size(), createdBefore) << "nothing played";
        }
    }
}

TEST_F(ModeA, ALanguageSwitchOnTheLastSlidePlaysThatSlidesTrack)
{
    // 21 is the full drum as set up by viewer.reset(21, 0), so currentSlide ends at 22 there, one
    // past the last row of tracks filled in.
    for (int slides : {3, 21}) {
        SCOPED_TRACE(slides);
        viewer.reset(21, 0);
        // With 1 s tracks, the view time of 30 s keeps each slide up until the next press, so the
        // presses alone set the pace.
        configure({.mode = 1, .slides = slides, .languages = 2, .viewTime = 30});
        for (int row = 1; row <= slides; ++row) {
            addTrack(row, 1, 1.0);
            addTrack(row, 2, 1.0);
        }
        startShow();
        for (int slide = 1; slide <= slides; ++slide) {
            press(HandButton::Next);
            // The comparison is >= because the last slide takes currentSlide straight to the end
            // marker: with three slides it reads 1, 2 and then 4.
            ASSERT_TRUE(runUntil([&] { return console.vars.currentSlide >= slide && shown("Edit23") != "0"; }));
            run(Micros(200'000));
        }
        // The switch has to play the slide that is on view, not the one currentSlide names: with 3
        // slides it stands at 4 and the expected track is slide 3's.
        ASSERT_EQ(console.vars.currentSlide, slides + 1);
        press(HandButton::Language2);
        run(Micros(300'000));
        EXPECT_EQ(shown("Edit24"), "/tracks/lang2/slide" + std::to_string(slides) + ".wav");
        EXPECT_TRUE(view.messages.empty());
        EXPECT_FALSE(console.vars.audioFault);
    }
}

TEST_F(ShowTest, StartRulesOfTheSingleTrackModesWithTwoLanguages)
{
    struct Case {
        int mode;
        HandButton button;
        bool starts;
    };
    // With two languages the Next button starts nothing in modes B and C, since it names no
    // language; with one language it does, as the tests below show. Language 3 has a track in the
    // table but is not offered, so the configuration decides and not the table.
    const Case cases[] = {
        {2, HandButton::Next, false},      {2, HandButton::Language1, true},  {2, HandButton::Language2, true},
        {2, HandButton::Language3, false}, {3, HandButton::Next, false},      {3, HandButton::Language1, true},
        {3, HandButton::Language2, true},  {3, HandButton::Language3, false},
    };
    for (int language = 1; language <= 4; ++language) {
        addTrack(1, language, 20.0);
        for (int row = 2; row <= 3; ++row)
            console.vars.trackTable.cell(row, language) = "15";  // mode C's moments
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", button " + std::to_string(static_cast<int>(c.button)));
        configure({.mode = c.mode, .slides = 4, .languages = 2});
        startShow();  // homes the drum, resets the show
        press(c.button);
        // Long enough for the first step of about 1.6 s and too short for a second one: mode B
        // would change after 20 / 4 = 5 s and mode C at 15 s. A started show is therefore on slide
        // 1.
        run(Micros(2'000'000));
        EXPECT_EQ(console.vars.presentationActive, c.starts);
        EXPECT_EQ(drumSlide(), c.starts ? 1 : 0);
        if (c.starts) {
            // The value of a language button in HandButton is the language number itself, while
            // the code that scanButtons() returns for it is one higher.
            EXPECT_EQ(console.vars.currentLanguage, static_cast<int>(c.button));
        }
    }
}

TEST_F(ShowTest, ModeBDividesTheTrackEvenlyAndEndsWithIt)
{
    configure({.mode = 2, .slides = 4, .languages = 1});
    addTrack(1, 1, 60.0);
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.vars.presentationActive; }));
    // The presentation is noticed some time after its track began, so the start is worked out
    // backwards: the time now minus the position played, converted from seconds to microseconds.
    const Micros trackStart = clock.now() - Micros(static_cast<std::int64_t>(console.player.positionQuery() * 1e6));
    EXPECT_EQ(shown("Edit23"), "1");
    // With four slides the end marker is 5. It appears once slide 4 has come, at 3 x 15 = 45 s;
    // the tolerance leaves room for the tick and the 600 ms pulse.
    ASSERT_TRUE(runUntil([&] { return shown("Edit23") == "5"; }));
    EXPECT_NEAR(seconds(clock.now() - trackStart), 45.0, 0.7);
    ASSERT_TRUE(runUntil([&] { return !console.vars.presentationActive; }));

    const std::vector<Micros> steps = stepStarts();
    ASSERT_EQ(steps.size(), 4u);  // slide 1 at the start, then at 15, 30 and 45 s
    for (int k = 1; k <= 3; ++k) {
        // 60 s over four slides gives 15 s each. A change may never come early, hence the strict
        // lower bound, and may be late by about one 250 ms tick.
        const double at = seconds(steps[k] - trackStart);
        EXPECT_GT(at, 15.0 * k) << k;
        EXPECT_LT(at, 15.0 * k + 0.3) << k;
    }
    // The end of the track ends the presentation: 1.5 s, lamp off, home.
    EXPECT_NEAR(seconds(firstAllOffAfter(steps[3]) - trackStart), 60.0 + 1.5, 0.3);
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_EQ(shown("Edit23"), "0");
    EXPECT_TRUE(console.Timer1.enabled());
    // The poll is back in charge, and in mode B each poll keeps the show tick off.
    EXPECT_FALSE(console.Timer2.enabled());
}

TEST_F(ShowTest, ModeCChangesAtTheRecordedMomentsAndNeverBringsTheLastSlide)
{
    configure({.mode = 3, .slides = 5, .languages = 1});
    addTrack(1, 1, 40.0);
    // Row 1 holds the track, so the moments begin in row 2, which brings slide 2. Five slides use
    // rows 2 to 4 and have no moment for the fifth.
    console.vars.trackTable.cell(2, 1) = "10";
    console.vars.trackTable.cell(3, 1) = "20";
    console.vars.trackTable.cell(4, 1) = "30";
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.vars.presentationActive; }));
    const Micros trackStart = clock.now() - Micros(static_cast<std::int64_t>(console.player.positionQuery() * 1e6));
    ASSERT_TRUE(runUntil([&] { return !console.vars.presentationActive; }));

    const std::vector<Micros> steps = stepStarts();
    ASSERT_EQ(steps.size(), 4u);  // slides 1..4; slide 5 never comes
    for (int k = 1; k <= 3; ++k) {
        const double at = seconds(steps[k] - trackStart);
        EXPECT_GT(at, 10.0 * k) << k;
        EXPECT_LT(at, 10.0 * k + 0.3) << k;
    }
    // Slide 4 stays up from 30 s to the end of the 40 s track; the usual 1.5 s then pass before
    // the lamp goes off.
    EXPECT_NEAR(seconds(firstAllOffAfter(steps[3]) - trackStart), 40.0 + 1.5, 0.3);
    EXPECT_EQ(drumSlide(), 0);
}

TEST_F(ShowTest, ModeCTakesAMomentWrittenWithACommaAsZero)
{
    configure({.mode = 3, .slides = 5, .languages = 1});
    addTrack(1, 1, 40.0);
    console.vars.trackTable.cell(2, 1) = "10";
    // The comma makes the whole entry count as 0, not as 12. When slide 2 has come the track is
    // already past 10 s, so this moment has passed too.
    console.vars.trackTable.cell(3, 1) = "12,5";
    console.vars.trackTable.cell(4, 1) = "30";
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 3; }));
    const std::vector<Micros> steps = stepStarts();
    // The bound below holds one 600 ms pulse and one 250 ms tick. The 1000 ms wait that follows a
    // step in mode A has no place in it.
    ASSERT_EQ(steps.size(), 3u);
    // Slide 3 follows slide 2 on the next tick instead of at 12.5 s.
    EXPECT_LT(seconds(steps[2] - steps[1]), 0.6 + 0.25 + 0.01);
}

TEST_F(ShowTest, ModeDStepsAtTheIntervalOrAtOnceOnTheNextSlideButton)
{
    configure({.mode = 4, .slides = 4, .changeInterval = 3});
    startShow();
    // Waiting: the count runs and resets every 3100 ms; nothing moves.
    run(Micros(7'000'000));
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_TRUE(stepStarts().empty());

    // The 7 s of waiting leave the count partway through its third round (2 x 3.1 = 6.2 s). The
    // full interval measured after this press shows that the press restarts it.
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 2; }));
    std::vector<Micros> steps = stepStarts();
    ASSERT_EQ(steps.size(), 2u);
    // The step (600 ms pulse + 1000 ms wait), then 31 polls of 100 ms.
    EXPECT_NEAR(seconds(steps[1] - steps[0]), 1.6 + 3.1, 0.01);

    // A press one second into the count advances at once and restarts it.
    run(Micros(1'600'000 + 1'000'000) - (clock.now() - steps[1]));
    // The run above subtracts the time already spent since step 2 began, so the press falls 1.6 +
    // 1.0 = 2.6 s after it whatever moment runUntil returned at.
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 3; }));
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 4; }));
    steps = stepStarts();
    ASSERT_EQ(steps.size(), 4u);
    // The press is noticed only at the next poll, up to 100 ms later, which is why the tolerance
    // is wider here than for the steps the count brings.
    EXPECT_NEAR(seconds(steps[2] - steps[1]), 2.6, 0.11);
    EXPECT_NEAR(seconds(steps[3] - steps[2]), 1.6 + 3.1, 0.01);
    EXPECT_EQ(shown("Edit23"), "5");

    // One interval after the last slide: 1.5 s, lamp off, home.
    ASSERT_TRUE(runUntil([&] { return shown("Edit23") == "0"; }));
    EXPECT_NEAR(seconds(firstAllOffAfter(steps[3]) - steps[3]), 1.6 + 3.1 + 1.5, 0.01);
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_FALSE(viewer.state().lamp);
    EXPECT_FALSE(console.vars.presentationActive);
}

TEST_F(ShowTest, TheModeListEnablesTheControlsOfTheChosenMode)
{
    struct Expected {
        int mode;
        bool interval, languages, viewTime, recording, row1, rows2to10, soundGroup;
    };
    // Row 1 is open in every mode. Rows 2 to 10 take files in mode A only: mode B plays a single
    // track, and mode C keeps its recorded moments in them.
    const Expected table[] = {
        {1, false, true, true, false, true, true, true},
        {2, true, true, false, false, true, false, true},
        {3, false, true, false, true, true, false, true},
        {4, true, false, false, false, true, false, false},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.mode);
        // Mode D leaves the rows as the mode before left them: come from B.
        if (e.mode == 4)
            post([](console::Console& c) { c.select("ComboBox4", 2); });
        post([mode = e.mode](console::Console& c) { c.select("ComboBox4", mode); });
        const form::FormModel& f = console.form;
        EXPECT_EQ(f.at("ComboBox5").enabled, e.interval);
        EXPECT_EQ(f.at("ComboBox6").enabled, e.languages);
        EXPECT_EQ(f.at("ComboBox9").enabled, e.viewTime);
        EXPECT_EQ(f.at("Button5").enabled, e.recording);
        EXPECT_EQ(f.at("Button9").enabled, e.recording);
        EXPECT_EQ(f.row("Edit", 1).enabled, e.row1);
        for (int row = 2; row <= 10; ++row)
            EXPECT_EQ(f.row("Edit", row).enabled, e.rows2to10) << row;
        EXPECT_EQ(f.at("GroupBox3").enabled, e.soundGroup);
    }
    // The blank item selects "Mode A".
    post([](console::Console& c) { c.select("ComboBox4", 0); });
    // The list moves itself on to item 1, so the blank item does not stay selected.
    EXPECT_EQ(console.form.at("ComboBox4").itemIndex, 1);
}

}  // namespace
}  // namespace velmora::testing
