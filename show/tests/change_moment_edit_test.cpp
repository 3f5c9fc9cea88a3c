// The change-moment editor's markers and Audacity's label files.

#include "show/change_moment_edit.h"

#include <gtest/gtest.h>

namespace velmora::show {
namespace {

using Moments = std::vector<double>;

TEST(ChangeMomentEdit, OpensWithTheCellsThatHoldMomentsInOrderAndOnTheTrack)
{
    EXPECT_EQ(moments_from_cells({"12.5", "", "/tracks/a.wav", "3", "12,5", "0"}), (Moments{12.5, 3, 0}));
    const ChangeMomentEdit edit(60.0, 4, {12.5, 3, 75, 0, 30});
    EXPECT_EQ(edit.moments(), (Moments{0, 3, 12.5, 30}));  // 75 came onto the track, the fifth had no row
    EXPECT_TRUE(edit.complete());
    EXPECT_EQ(ChangeMomentEdit::slideOf(0), 2);
}

TEST(ChangeMomentEdit, MarkersStayBetweenTheirNeighboursAndOnTheTrack)
{
    struct Case {
        const char* what;
        int index;
        double to;
        Moments expected;
    };
    const Case cases[] = {
        {"freely between", 1, 15.0, {10, 15, 30}},         {"not past the next", 1, 45.0, {10, 30, 30}},
        {"not past the one before", 1, 2.0, {10, 10, 30}}, {"not before the start", 0, -5.0, {0, 20, 30}},
        {"not after the end", 2, 99.0, {10, 20, 60}},
    };
    for (const Case& c : cases) {
        ChangeMomentEdit edit(60.0, 3, {10, 20, 30});
        EXPECT_TRUE(edit.move(c.index, c.to)) << c.what;
        EXPECT_EQ(edit.moments(), c.expected) << c.what;
    }
    ChangeMomentEdit edit(60.0, 3, {10, 20, 30});
    EXPECT_FALSE(edit.move(3, 5.0));   // no such marker
    EXPECT_FALSE(edit.move(1, 20.0));  // no change, nothing to undo
    EXPECT_FALSE(edit.canUndo());
}

TEST(ChangeMomentEdit, NudgesAddAndDelete)
{
    ChangeMomentEdit edit(60.0, 4, {10, 20});
    EXPECT_TRUE(edit.nudge(0, 0.01));
    EXPECT_TRUE(edit.nudge(1, -0.1));
    EXPECT_EQ(edit.moments(), (Moments{10.01, 19.9}));
    EXPECT_EQ(edit.add(15.0), 1);
    EXPECT_EQ(edit.add(70.0), 3);  // at the end of the track
    EXPECT_EQ(edit.moments(), (Moments{10.01, 15, 19.9, 60}));
    EXPECT_EQ(edit.add(5.0), std::nullopt);  // every row has its moment
    EXPECT_TRUE(edit.remove(0));
    EXPECT_FALSE(edit.remove(3));
    EXPECT_EQ(edit.moments(), (Moments{15, 19.9, 60}));
    EXPECT_FALSE(edit.complete());
}

TEST(ChangeMomentEdit, UndoAndRedoEveryStepAndADragAsOne)
{
    ChangeMomentEdit edit(60.0, 3, {10, 20});
    edit.move(0, 12);
    edit.add(40);
    edit.beginDrag();
    for (double to : {21.0, 25.0, 33.0})
        edit.dragTo(1, to);
    edit.endDrag();
    EXPECT_EQ(edit.moments(), (Moments{12, 33, 40}));

    EXPECT_TRUE(edit.undo());
    EXPECT_EQ(edit.moments(), (Moments{12, 20, 40}));  // the whole drag
    EXPECT_TRUE(edit.undo());
    EXPECT_EQ(edit.moments(), (Moments{12, 20}));
    EXPECT_TRUE(edit.redo());
    EXPECT_EQ(edit.moments(), (Moments{12, 20, 40}));
    EXPECT_TRUE(edit.undo());
    EXPECT_TRUE(edit.undo());
    EXPECT_EQ(edit.moments(), (Moments{10, 20}));
    EXPECT_FALSE(edit.undo());

    // A new step forgets what could be redone.
    edit.nudge(0, 1);
    EXPECT_FALSE(edit.canRedo());
    // A click on a marker that does not move it leaves nothing to undo.
    edit.beginDrag();
    edit.dragTo(0, 11);
    edit.endDrag();
    EXPECT_TRUE(edit.undo());
    EXPECT_EQ(edit.moments(), (Moments{10, 20}));
    EXPECT_FALSE(edit.canUndo());
}

TEST(ChangeMomentEdit, ImportReplacesAllOrNothing)
{
    ChangeMomentEdit edit(60.0, 3, {10});
    EXPECT_FALSE(edit.replaceAll({1, 2, 3, 4}));
    EXPECT_EQ(edit.moments(), (Moments{10}));
    EXPECT_TRUE(edit.replaceAll({50, 5, 80}));
    EXPECT_EQ(edit.moments(), (Moments{5, 50, 60}));
    EXPECT_TRUE(edit.undo());
    EXPECT_EQ(edit.moments(), (Moments{10}));
}

TEST(ChangeMomentEdit, TypedTimes)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12.5", 12.5}, {"12,5", 12.5}, {" 7 ", 7.0},   {"1:02.5", 62.5}, {"0:00", 0.0}, {"61:00", 3660}, {"", {}},
        {"1:60", {}},   {"-1", {}},     {"1.5:00", {}}, {"abc", {}},      {"1:2:3", {}}, {"12.5 s", {}},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(parse_typed_seconds(text), seconds) << '"' << text << '"';
}

TEST(AudacityLabels, WrittenAndReadBackTheSame)
{
    const Moments moments{0, 3.25, 12.5, 1.0 / 3, 3599.99};
    const std::string text = audacity_labels({0, 3.25, 12.5});
    EXPECT_EQ(text, "0\t0\t2\n3.25\t3.25\t3\n12.5\t12.5\t4\n");
    // Out and in again: the same file, with the moments as the table would
    // hold them (15 digits).
    const LabelReading back = read_audacity_labels(audacity_labels(moments));
    ASSERT_FALSE(back.error);
    EXPECT_EQ(back.moments, (Moments{0, 0.333333333333333, 3.25, 12.5, 3599.99}));
    EXPECT_EQ(audacity_labels(back.moments), audacity_labels({0, 1.0 / 3, 3.25, 12.5, 3599.99}));
}

TEST(AudacityLabels, WhatAnAudioEditorWritesComesIn)
{
    const LabelReading reading = read_audacity_labels("12.500000\t14.000000\tverse\r\n"
                                                      "\\\t100.0\t4000.0\r\n"  // a spectral label's frequencies
                                                      "\r\n"
                                                      "3.000000\t3.000000\r\n"
                                                      "20.25\t20.25\tchorus, with\ttabs");
    ASSERT_FALSE(reading.error);
    EXPECT_EQ(reading.moments, (Moments{3, 12.5, 20.25}));
    EXPECT_TRUE(read_audacity_labels("").moments.empty());
}

TEST(AudacityLabels, TheFirstBadLineIsNamed)
{
    using Kind = LabelError::Kind;
    const std::pair<const char*, LabelError> cases[] = {
        {"1\t1\tx\nabc\t2\tx\n", {2, Kind::NoStartTime}},
        {"12,5\t12,5\tx\n", {1, Kind::NoStartTime}},
        {"-1\t0\tx\n", {1, Kind::NoStartTime}},
        {"1\n", {1, Kind::NoEndTime}},
        {"1\t\tx\n", {1, Kind::NoEndTime}},
        {"1\t1\n\n5\t4\tx\n", {3, Kind::EndBeforeStart}},
    };
    for (const auto& [text, expected] : cases) {
        const LabelReading reading = read_audacity_labels(text);
        ASSERT_TRUE(reading.error) << text;
        EXPECT_EQ(reading.error->line, expected.line) << text;
        EXPECT_EQ(reading.error->kind, expected.kind) << text;
    }
}

}  // namespace
}  // namespace velmora::show
