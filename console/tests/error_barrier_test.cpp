/*
 * Checks that a bad table index throws and that an exception leaving a handler ends that handler
 * only. The tests post a failing action through the loop, read the one message the view received,
 * then post another action to see that the console still works.
 */
#include "console/tests/console_fixture.h"

#include <stdexcept>

namespace velmora::testing {
namespace {

TEST(TrackTableCell, EachIndexIsCheckedAgainstItsOwnRange)
{
    form::TrackTable table;
    table.cell(2, 1) = "row two";
    table.cell(21, 8) = "last";
    // In a flat table of 8 columns, {1, 9} would give offset 0 * 8 + 8 = 8, the same as {2, 1}, so
    // a check of the offset alone would let it through.
    const std::pair<int, int> outside[] = {{1, 9}, {0, 1}, {22, 1}, {1, 0}, {-1, 3}, {21, 9}, {3, -5}};
    for (const auto& [row, column] : outside)
        EXPECT_THROW(table.cell(row, column), std::out_of_range) << row << "," << column;
    EXPECT_EQ(table.cell(2, 1), "row two");
    // `as_const` selects the const overload, which needs the same range check.
    EXPECT_EQ(std::as_const(table).cell(21, 8), "last");
    EXPECT_THROW(std::as_const(table).cell(1, 9), std::out_of_range);
}

using ErrorBarrier = ConsoleTest;

TEST_F(ErrorBarrier, AHandlerThatThrowsShowsItsTextAndTheConsoleGoesOn)
{
    start();
    post([](console::Console& c) {
        // This change comes before the throwing line, so the test can tell that it is kept and
        // still rendered.
        c.form.at("Edit22").text = "changed before the error";
        c.vars.trackTable.cell(1, 9) = "nowhere";
    });
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "the sound-track table has no cell [1][9]");
    EXPECT_EQ(console.vars.trackTable.cell(2, 1), "");  // not the cell after the row's end
    // What the handler changed before the error is shown, and the console
    // takes the next action.
    EXPECT_EQ(view.lastRendered.at("Edit22").text, "changed before the error");
    post([](console::Console& c) { c.click("Button3"); });
    EXPECT_EQ(console.vars.portLatch, 2);
}

TEST_F(ErrorBarrier, AnErrorOfAPortBackEndDuringStartUpReachesTheOperator)
{
    portBinder = [](Clock&) {
        device::PortLibrary port;
        port.loaded = true;
        // Binding succeeds because both entry points exist; the error appears only when a handler
        // first reads the port.
        port.readPort = [](std::uint16_t) -> std::uint16_t { throw std::runtime_error("the port went away"); };
        port.writePort = [](std::uint16_t, std::uint16_t) {};
        return port;
    };
    start();
    post([](console::Console& c) { c.click("Button8"); });  // return to zero reads the port
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "the port went away");
    post([](console::Console& c) { c.click("Button3"); });
    EXPECT_EQ(console.vars.portLatch, 2);
}

}  // namespace
}  // namespace velmora::testing
