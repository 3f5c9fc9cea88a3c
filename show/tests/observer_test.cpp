// What the show tells its observer: the start, slides, language and end of
// each presentation, presses that did nothing, faults, and the show's own
// starts, stops and halts.

#include "show/tests/show_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using device::HandButton;

// Writes down every report as a line.
class ObserverLog final : public show::ShowObserver {
public:
    void showStarted() override { lines.push_back("show started"); }
    void showStopped() override { lines.push_back("show stopped"); }
    void showHalted() override { lines.push_back("show halted"); }
    void presentationStarted(show::Mode mode, std::optional<int> language, int slidesInDrum) override
    {
        lines.push_back(std::string("started ") + "-ABCD"[static_cast<int>(mode)] + " language " +
                        (language ? std::to_string(*language) : "none") + " of " + std::to_string(slidesInDrum));
    }
    void languageChanged(int language) override { lines.push_back("language " + std::to_string(language)); }
    void slideShown() override { lines.push_back("slide"); }
    void presentationEnded(show::PresentationOutcome outcome) override
    {
        static constexpr const char* kNames[] = {"completed", "abandoned", "fault"};
        lines.push_back(std::string("ended ") + kNames[static_cast<int>(outcome)]);
    }
    void pressIgnored() override { lines.push_back("press ignored"); }
    void fault(show::FaultSource source, int code, const std::string& text) override
    {
        static constexpr const char* kSources[] = {"audio", "port", "drum"};
        lines.push_back(std::string("fault ") + kSources[static_cast<int>(source)] + " " + std::to_string(code) + ": " +
                        text);
    }
    void portStatus(bool answers) override { portAnswers.push_back(answers); }

    std::vector<std::string> lines;
    std::vector<bool> portAnswers;  // each change, apart: most tests compare `lines` whole
};

class ShowObserverTest : public ShowTest {
protected:
    ShowObserverTest() { console.show.addObserver(log); }

    bool runUntilLine(const std::string& line)
    {
        return runUntil([&] { return !log.lines.empty() && log.lines.back() == line; });
    }

    ObserverLog log;
};

TEST_F(ShowObserverTest, AModeAPresentationWithALanguageSwitch)
{
    configure({.mode = 1, .slides = 3, .languages = 2, .viewTime = 0});
    for (int row = 1; row <= 3; ++row) {
        addTrack(row, 1, 2.0);
        addTrack(row, 2, 2.0);
    }
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
    press(HandButton::Language2);
    ASSERT_TRUE(runUntilLine("ended completed"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"show started", "started A language 1 of 3", "slide", "language 2",
                                                   "slide", "slide", "ended completed"}));
}

TEST_F(ShowObserverTest, AModeDPresentationHasNoLanguage)
{
    configure({.mode = 4, .slides = 2, .changeInterval = 1});
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntilLine("ended completed"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"show started", "started D language none of 2", "slide", "slide",
                                                   "ended completed"}));
}

TEST_F(ShowObserverTest, StopShowAndStartShowAbandonAPresentation)
{
    configure({.mode = 2, .slides = 4, .languages = 2});
    addTrack(1, 1, 60.0);
    addTrack(1, 2, 60.0);
    for (const char* button : {"Button6", "Button2"}) {
        log.lines.clear();
        startShow();
        press(HandButton::Language2);
        ASSERT_TRUE(runUntil([&] { return drumSlide() == 1; }));
        run(Micros(2'000'000));
        click(button);
        run(Micros(1'000'000));
        const std::string after = button == std::string("Button6") ? "show stopped" : "show started";
        EXPECT_EQ(log.lines, (std::vector<std::string>{"show started", "started B language 2 of 4", "slide",
                                                       "ended abandoned", after}))
            << button;
    }
}

TEST_F(ShowObserverTest, AnAudioFaultEndsThePresentationAndHaltsTheShow)
{
    configure({.mode = 3, .slides = 4, .languages = 1});  // row 1 has no track
    startShow();
    press(HandButton::Next);
    ASSERT_TRUE(runUntilLine("show halted"));
    ASSERT_GE(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[1], "started C language 1 of 4");
    EXPECT_EQ(log.lines[2].rfind("fault ", 0), 0u) << log.lines[2];
    EXPECT_NE(log.lines[2].find(": Error loading music! Check the file"), std::string::npos) << log.lines[2];
    EXPECT_EQ(log.lines[3], "ended fault");
    // The start sequence goes on with its drum step: no slide of a
    // presentation that has ended.
    run(Micros(3'000'000));
    EXPECT_EQ(log.lines.back(), "show halted");
}

// The port's and the drum's faults reach the statistics too: each with its
// source and code, a port fault once while it lasts (the poll meets it ten
// times a second), and whether the port answers each time that changes.
TEST_F(ShowObserverTest, PortAndDrumFaultsAreToldWithTheirSourceOncePerEpisode)
{
    bool broken = false;
    portBinder = [this, &broken](Clock&) {
        const device::PortLibrary memory = viewerPort();
        device::PortLibrary port = memory;
        port.readChecked = [memory, &broken](std::uint16_t address) {
            return broken ? device::RegisterRead{std::nullopt, "the port does not answer"}
                          : memory.readRegister(address);
        };
        return port;
    };
    post([](console::Console& c) { c.viewer.bindPort(); });
    startShow();
    run(Micros(2'000'000));
    log.lines.clear();
    EXPECT_TRUE(log.portAnswers.empty());  // it answered already when the console started
    for (int episode = 1; episode <= 2; ++episode) {
        broken = true;
        run(Micros(2'000'000));  // twenty polls fail
        broken = false;
        run(Micros(1'000'000));
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>(2, "fault port 3: the port does not answer")));
    EXPECT_EQ(log.portAnswers, (std::vector<bool>{false, true, false, true}));

    // A port that cannot be bound at all.
    log.lines.clear();
    portBinder = [](Clock&) { return device::PortLibrary{false, {}, {}, "no such device", {}, {}, {}}; };
    post([](console::Console& c) { c.viewer.bindPort(); });
    EXPECT_EQ(log.lines, (std::vector<std::string>{"fault port 1: the port is not usable: no such device"}));
    EXPECT_EQ(log.portAnswers.back(), false);

    // A zero sensor that never reports zero: the drum's fault.
    log.lines.clear();
    portBinder = [](Clock& clock) {
        auto read = [&clock](std::uint16_t) -> std::uint16_t {
            clock.sleep(Micros(100));
            return 0x30;
        };
        return device::PortLibrary{true, read, [](std::uint16_t, std::uint16_t) {}, "", {}, {}, {}};
    };
    post([](console::Console& c) { c.viewer.bindPort(); });
    post([](console::Console& c) { c.click("Button6"); });
    log.lines.clear();
    post([](console::Console& c) { c.click("Button8"); });
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"fault drum 1: the viewer did not reach its zero position within 20 seconds"}));
}

TEST_F(ShowObserverTest, ALanguageButtonWithNoLanguageIsOneIgnoredPressHoweverLongItIsHeld)
{
    struct Case {
        int mode;
        int languages;
        HandButton button;
        int ignored;
    };
    for (const Case c : {Case{1, 1, HandButton::Language2, 1}, Case{1, 2, HandButton::Language2, 0},
                         Case{1, 1, HandButton::Language1, 0}, Case{2, 2, HandButton::Language3, 1},
                         Case{3, 1, HandButton::Language1, 0}, Case{4, 1, HandButton::Language1, 1}}) {
        configure({.mode = c.mode, .slides = 3, .languages = c.languages});
        startShow();
        run(Micros(3'000'000));
        log.lines.clear();
        viewer.press(c.button, 550);  // seen by five polls
        run(Micros(700'000));
        const auto ignored = std::count(log.lines.begin(), log.lines.end(), "press ignored");
        EXPECT_EQ(ignored, c.ignored) << "mode " << c.mode << ", languages " << c.languages << ", button "
                                      << static_cast<int>(c.button);
        click("Button6");
        run(Micros(1'000'000));
    }
}

}  // namespace
}  // namespace velmora::testing
