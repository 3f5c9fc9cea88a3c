// The simulated viewer's window: it shows the viewer's state and holds the
// hand buttons as long as the mouse does, and never drives the viewer.

#include "app/tests/window_test_support.h"
#include "app/viewer_widget.h"
#include "core/tests/portable_test_support.h"
#include "device/port_library.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

namespace velmora::app::testing {
namespace {

// The members stand in order of need: the path comes from the folder, both viewers take the path
// and the clock, and the widget takes a viewer. C++ builds members in this order and destroys them
// in reverse, so a member must stay below those it is built from.
class ViewerWidgetTest : public ::testing::Test {
protected:
    // Looks a label up by the object name set in the ViewerWidget constructor. findChild() returns
    // null for an unknown name, so the name must match exactly.
    QString shown(const char* name) { return widget.findChild<QLabel*>(name)->text(); }

    QTemporaryDir folder;
    std::string file = folder.filePath("viewer.state").toStdString();
    VirtualClock clock{Micros(5'000'000)};
    device::SimulatedViewer viewer{file, clock};   // what the window looks at
    device::SimulatedViewer program{file, clock};  // a program driving the same viewer
    ViewerWidget widget{viewer};
};

TEST_F(ViewerWidgetTest, ShowsLampMotorAndTheDrumPosition)
{
    EXPECT_EQ(shown("lamp"), "Lamp: off");
    EXPECT_EQ(shown("motor"), "Motor: stopped");
    EXPECT_EQ(shown("gate"), "Zero position in the gate");
    EXPECT_EQ(shown("drumSize"), "Drum of 10 positions");

    // One motor step time plus 50 ms of margin carries the drum from position 0 to 1. Clearing the
    // motor bit afterwards stops it there, and the lamp bit is written again because each write
    // sets the whole register.
    program.writeData(device::kLampBit | device::kMotorBit);
    clock.sleep(Millis(device::SimulatedViewer::kMotorStepMs + 50));
    program.writeData(device::kLampBit);
    // No event loop runs in these tests, so the poll timer does not fire and refresh() is called
    // by hand in its place.
    widget.refresh();
    EXPECT_EQ(shown("lamp"), "Lamp: on");
    EXPECT_EQ(shown("motor"), "Motor: stopped");
    EXPECT_EQ(shown("gate"), "Position 1 in the gate");
    EXPECT_EQ(shown("dataRegister"), "Data register: 0x02");

    program.writeData(device::kMotorBit);
    widget.refresh();
    EXPECT_EQ(shown("motor"), "Motor: running");
}

TEST_F(ViewerWidgetTest, ABrokenStateFileShowsTheViewerUnpluggedUntilItIsGoodAgain)
{
    const auto breakings = {
        std::pair<const char*, std::function<void()>>{"garbage", [this] { std::ofstream(file) << "shopping list\n"; }},
        {"removed", [this] { std::filesystem::remove(file); }},
        {"a folder",
         [this] {
             // The file has to go first, as a folder cannot be created under a name that a file
             // still holds.
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         }},
    };
    for (const auto& [name, breakIt] : breakings) {
        SCOPED_TRACE(name);
        breakIt();
        widget.refresh();
        EXPECT_EQ(shown("gate"), "Viewer unplugged");
        EXPECT_EQ(shown("lamp"), "Lamp: -");
        // A press on a broken file must end as the unplugged display, not as an exception leaving
        // a Qt slot. The release also clears the hold, so the refresh below does not press again.
        QTest::mousePress(widget.handButton(device::HandButton::Next), Qt::LeftButton);
        QTest::mouseRelease(widget.handButton(device::HandButton::Next), Qt::LeftButton);

        // remove_all() copes with all three breakings: a file, a missing path and a folder.
        std::filesystem::remove_all(file);
        // 14 positions at position 3 differ from the starting 10 at zero, so the texts checked
        // below must come from the new state.
        program.reset(14, 3);
        widget.refresh();
        EXPECT_EQ(shown("gate"), "Position 3 in the gate");
        EXPECT_EQ(shown("drumSize"), "Drum of 14 positions");
    }
}

TEST_F(ViewerWidgetTest, AHandButtonIsHeldWhileTheMouseHoldsIt)
{
    const std::vector<device::HandButton> buttons = {device::HandButton::Next, device::HandButton::Language1,
                                                     device::HandButton::Language4};
    for (device::HandButton button : buttons) {
        const auto index = std::size_t(button);
        QPushButton* push = widget.handButton(button);
        QTest::mousePress(push, Qt::LeftButton);
        EXPECT_TRUE(program.state().held[index]);
        // Held beyond a single press's span: every poll renews it.
        for (int poll = 0; poll < 30; ++poll) {
            // Time moves by one poll interval before each refresh, as it would between two ticks
            // of the real timer.
            clock.sleep(Millis(ViewerWidget::kPollMs));
            widget.refresh();
        }
        EXPECT_TRUE(program.state().held[index]);
        // The release takes effect without the clock moving on, so the hold is ended and does not
        // just run out.
        QTest::mouseRelease(push, Qt::LeftButton);
        EXPECT_FALSE(program.state().held[index]);
    }
}

TEST_F(ViewerWidgetTest, LooksWithoutWritingTheDataRegister)
{
    program.writeData(device::kLampBit);
    for (int poll = 0; poll < 5; ++poll)
        widget.refresh();
    QTest::mouseClick(widget.handButton(device::HandButton::Next), Qt::LeftButton);
    EXPECT_EQ(program.state().data, device::kLampBit);
}

TEST(ViewerStatePath, ComesFromVelmoraPortOrIsTheDefault)
{
    const char* saved = std::getenv("VELMORA_PORT");
    // The value is copied because changing the variable may invalidate the pointer from getenv().
    // Afterwards the pointer only tells whether the variable was set.
    const std::string savedValue = saved ? saved : "";
    const std::string fallback = device::SimulatedViewer::defaultPath();
    // A path counts only after "sim:". With no path, an empty one, another kind of port or no
    // variable, the default path is expected.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"sim:/tmp/x.state", "/tmp/x.state"}, {"sim", fallback},   {"sim:", fallback},
        {"ppdev:/dev/parport0", fallback},    {nullptr, fallback},
    };
    for (const auto& [value, expected] : cases) {
        if (value)
            velmora::testing::set_env("VELMORA_PORT", value);
        else
            velmora::testing::set_env("VELMORA_PORT", nullptr);
        // EXPECT_EQ carries on after a mismatch, so the variable is still restored below.
        EXPECT_EQ(viewer_state_path_from_environment(), expected) << (value ? value : "(unset)");
    }
    if (saved)
        velmora::testing::set_env("VELMORA_PORT", savedValue.c_str());
    else
        velmora::testing::set_env("VELMORA_PORT", nullptr);
}

}  // namespace
}  // namespace velmora::app::testing
