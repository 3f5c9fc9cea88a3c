#include "console/tests/console_fixture.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

using Publishing = ConsoleTest;

// The names of the controls in `changes`, in their order.
std::vector<std::string> changed_names(const form::FormChanges& changes)
{
    std::vector<std::string> names;
    for (const auto& [name, state] : changes.controls)
        names.push_back(name);
    return names;
}

TEST_F(Publishing, TheFirstPublishHandsTheViewTheWholeFormEvenUnchanged)
{
    post([](console::Console&) {});
    ASSERT_EQ(view.renders, 1);
    ASSERT_TRUE(view.lastChanges.caption);
    EXPECT_EQ(*view.lastChanges.caption, "Velmora 3D slide viewer control");
    ASSERT_EQ(view.lastChanges.controls.size(), console.form.controls.size());
    auto shown = view.lastChanges.controls.begin();
    for (const auto& [name, state] : console.form.controls) {
        EXPECT_EQ(shown->first, name);
        EXPECT_TRUE(shown->second == state) << name;
        ++shown;
    }
}

TEST_F(Publishing, AHandlerThatChangesNothingPublishesNothing)
{
    start();
    const int afterStart = view.renders;
    struct Case {
        const char* what;
        std::function<void(console::Console&)> handler;
    };
    const Case cases[] = {
        {"nothing at all", [](console::Console&) {}},
        {"a control read through the const form",
         [](console::Console& c) { (void)std::as_const(c.form).at("Edit23"); }},
        {"a control handed out for writing and left alone", [](console::Console& c) { (void)c.form.at("Edit23"); }},
        {"a control written back to what it was",
         [](console::Console& c) {
             form::ControlState& slide = c.form.at("Edit23");
             const std::string was = slide.text;
             slide.text = "12";
             slide.text = was;
         }},
        {"a list selected as it was", [](console::Console& c) { c.select("ComboBox8", 1); }},
        {"a timer tick of a stopped show", [](console::Console& c) { c.show.Timer2Timer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        post(c.handler);
        EXPECT_EQ(view.renders, afterStart);
        EXPECT_TRUE(console.form.changedControls().empty()) << "the marks are cleared after every handler";
    }
}

TEST_F(Publishing, AChangedControlReachesTheViewOnceWithItsWholeState)
{
    start();
    const int afterStart = view.renders;
    post([](console::Console& c) {
        c.form.at("Label19").color = form::kColorLime;
        c.form.at("Edit23").text = "7";
        c.form.row("Edit", 3).enabled = false;
        c.form.at("Edit23").text = "8";  // twice in one handler: once in the changes
    });
    ASSERT_EQ(view.renders, afterStart + 1);
    EXPECT_FALSE(view.lastChanges.caption) << "the caption did not change";
    EXPECT_EQ(changed_names(view.lastChanges), (std::vector<std::string>{"Edit23", "Edit3", "Label19"}))
        << "in the order of the names";
    EXPECT_TRUE(view.lastChanges.controls[0].second == console.form.at("Edit23"));
    EXPECT_EQ(view.lastChanges.controls[0].second.text, "8");
    EXPECT_FALSE(view.lastChanges.controls[1].second.enabled);
    EXPECT_EQ(view.lastChanges.controls[2].second.color, form::kColorLime);

    post([](console::Console& c) { (void)c.form.at("Edit23"); });
    EXPECT_EQ(view.renders, afterStart + 1) << "published once, not again while it stays";
}

TEST_F(Publishing, TheCaptionIsPublishedWhenItChanges)
{
    start();
    const int afterStart = view.renders;
    post([](console::Console& c) { c.form.caption = "Error"; });
    ASSERT_EQ(view.renders, afterStart + 1);
    ASSERT_TRUE(view.lastChanges.caption);
    EXPECT_EQ(*view.lastChanges.caption, "Error");
    EXPECT_TRUE(view.lastChanges.controls.empty());
    post([](console::Console& c) { c.form.caption = "Error"; });
    EXPECT_EQ(view.renders, afterStart + 1);
}

TEST_F(Publishing, AChangeMadeBetweenHandlersGoesOutWithTheNextHandler)
{
    start();
    const int afterStart = view.renders;
    console.form.at("Edit24").text = "set from outside a handler";
    EXPECT_EQ(view.renders, afterStart);
    post([](console::Console&) {});
    ASSERT_EQ(view.renders, afterStart + 1);
    EXPECT_EQ(changed_names(view.lastChanges), (std::vector<std::string>{"Edit24"}));
}

TEST_F(Publishing, AControlWrittenThroughAReferenceKeptPastItsHandlerIsCaught)
{
    // The one way past the marks: a reference kept from one handler to the
    // next. The check after every posted handler of these tests names it.
    start();
    form::ControlState* kept = nullptr;
    loop.post([&] { kept = &console.form.at("Edit25"); });
    loop.runPending();
    kept->text = "99";
    loop.post([] {});
    loop.runPending();
    EXPECT_EQ(form_difference(view.lastRendered, console.form), "Edit25: text \"0\" shown, \"99\" in the engine");
}

TEST_F(Publishing, EveryChangeOfAPresentationReachesTheView)
{
    start();
    constexpr int kSlides = 3;
    post([](console::Console& c) {
        c.vars.slideCount = kSlides;
        c.form.at("ComboBox2").itemIndex = kSlides;
        c.form.at("ComboBox9").itemIndex = 1;  // view time, seconds
        c.form.at("ComboBox4").itemIndex = 1;  // mode A
        c.show.ComboBox4Change();
    });
    for (int row = 1; row <= kSlides; ++row) {
        const std::string path = "/tracks/slide" + std::to_string(row) + ".wav";
        audio.addFile(path, 2.0);
        console.vars.trackTable.cell(row, 1) = path;
    }
    post([](console::Console& c) { c.click("Button2"); });
    viewer.press(device::HandButton::Next, 150);
    std::set<std::string> published;
    bool started = false;
    for (int step = 1;; ++step) {
        loop.runFor(Micros(50'000));
        // Only the engine's handlers ran: the view shows all they changed.
        ASSERT_EQ(form_difference(view.lastRendered, console.form), "") << "after " << step << " steps";
        for (const std::string& name : changed_names(view.lastChanges))
            published.insert(name);
        started = started || console.vars.presentationActive;
        if (started && !console.vars.presentationActive && viewer.state().slide == 0)
            break;
        ASSERT_LT(step, 4000) << "the presentation never ended";
    }
    for (const char* name : {"Edit22", "Edit23", "Edit24", "ScrollBar1"})
        EXPECT_TRUE(published.count(name)) << name;
}

}  // namespace
}  // namespace velmora::testing
