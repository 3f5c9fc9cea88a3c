// The simulated viewer's state file as text: what is written, byte for
// byte, and what reads back. Files that earlier versions wrote must keep
// working, so the text written is fixed here.

#include "device/viewer_state_file.h"

#include "device/drum_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace velmora::device {
namespace {

DrumModel drum(int slides, std::int64_t angleUs, std::int64_t updatedUs, std::uint8_t data,
               std::initializer_list<std::int64_t> heldUntilUs)
{
    DrumModel model;
    model.slides = slides;
    model.angleUs = angleUs;
    model.updatedUs = updatedUs;
    model.data = data;
    std::copy(heldUntilUs.begin(), heldUntilUs.end(), model.heldUntilUs);
    return model;
}

TEST(ViewerStateFile, WritesTheTextThatEveryVersionReads)
{
    EXPECT_EQ(viewer_state_text(drum(14, 1'200'000, 5'000'000, 2, {0, 5'300'000, 0, 0, 0})),
              "velmora-simulated-viewer 1\n"
              "slides 14\n"
              "angle_us 1200000\n"
              "updated_us 5000000\n"
              "data 2\n"
              "held_until_us 0 5300000 0 0 0\n");
    EXPECT_EQ(viewer_state_text(DrumModel::standingAt(10, 0, 0)),
              "velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 0\ndata 0\nheld_until_us 0 0 0 0 0\n");
}

TEST(ViewerStateFile, ReadsBackEveryDrumItWrites)
{
    const DrumModel drums[] = {
        DrumModel::standingAt(10, 0, 0),
        drum(14, 1'200'000, 5'000'000, 2, {0, 5'300'000, 0, 0, 0}),
        drum(1, 599'999, 7, 255, {1, 2, 3, 4, 5}),
        drum(99, 99 * DrumModel::kStepUs - 1, kMaxViewerTimeUs, 0x33,
             {kMaxViewerTimeUs, 0, kMaxViewerTimeUs, 0, kMaxViewerTimeUs}),
    };
    for (const DrumModel& written : drums) {
        const std::string text = viewer_state_text(written);
        SCOPED_TRACE(text);
        EXPECT_EQ(read_viewer_state(text), written);
        EXPECT_LE(text.size(), kMaxViewerStateBytes);
    }
}

TEST(ViewerStateFile, ReadsTheLinesInAnyOrderAndSkipsEmptyOnes)
{
    // A person may have edited the file; it still reads as the same drum.
    const DrumModel read = read_viewer_state(
        "velmora-simulated-viewer 1\n\ndata 3\nheld_until_us 0 0 0 0 900\nslides 21\n\nupdated_us 40\n"
        "angle_us 600000");
    EXPECT_EQ(read, drum(21, 600'000, 40, 3, {0, 0, 0, 0, 900}));
    // A line given twice counts as its last.
    EXPECT_EQ(read_viewer_state("velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 0\ndata 1\n"
                                "held_until_us 0 0 0 0 0\ndata 2\n")
                  .data,
              2);
}

TEST(ViewerStateFile, TextThatHoldsNoViewerIsRefusedWithTheReason)
{
    const std::string good = "velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 0\ndata 0\n"
                             "held_until_us 0 0 0 0 0\n";
    // `good` with one line put in the place of the line of the same key.
    auto with = [&good](const std::string& line) {
        const std::string key = line.substr(0, line.find_first_of(" \t\r"));
        const std::size_t at = good.find("\n" + key + " ") + 1;
        return good.substr(0, at) + line + good.substr(good.find('\n', at));
    };
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "is not a simulated viewer's state file (its first line is not \"velmora-simulated-viewer 1\"); "
             "remove it or choose another file"},
        {"velmora-simulated-viewer 2\n", "is not a simulated viewer's state file"},
        {"velmora-simulated-viewer 1\r\nslides 10\r\n", "is not a simulated viewer's state file"},
        {" velmora-simulated-viewer 1\n", "is not a simulated viewer's state file"},
        {"velmora-simulated-viewer 1\n", "lacks its \"slides\" line"},
        {"velmora-simulated-viewer 1\nslides 10\nangle_us 0\nupdated_us 0\ndata 0\n",
         "lacks its \"held_until_us\" line"},
        {good + "colour blue\n", "has an unknown line \"colour blue\""},
        {good + "Slides 10\n", "has an unknown line \"Slides 10\""},
        {with("slides ten"), "has a bad line \"slides ten\""},
        {with("slides 0"), "has a bad line \"slides 0\""},
        {with("slides 100"), "has a bad line \"slides 100\""},
        {with("slides"), "has a bad line \"slides\""},
        {with("slides 10 "), "has a bad line \"slides 10 \""},
        {with("slides  10"), "has a bad line \"slides  10\""},
        {with("slides +10"), "has a bad line \"slides +10\""},
        {with("slides 10\r"), "has a bad line \"slides 10\r\""},
        {with("slides 10 10"), "has a bad line \"slides 10 10\""},
        {with("angle_us -1"), "has a bad line \"angle_us -1\""},
        {with("angle_us 6000000"), "has an angle_us beyond one turn of its drum"},
        {with("updated_us -1"), "has a bad line \"updated_us -1\""},
        {with("updated_us 4611686018427387905"), "has a bad line \"updated_us 4611686018427387905\""},
        {with("updated_us 99999999999999999999"), "has a bad line \"updated_us 99999999999999999999\""},
        {with("data 256"), "has a bad line \"data 256\""},
        {with("data -1"), "has a bad line \"data -1\""},
        {with("held_until_us 0 0 0 0"), "has a bad line \"held_until_us 0 0 0 0\""},
        {with("held_until_us 0 0 0 0 0 0"), "has a bad line \"held_until_us 0 0 0 0 0 0\""},
        {with("held_until_us 0 -5 0 0 0"), "has a bad line \"held_until_us 0 -5 0 0 0\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read_viewer_state(c.text);
            ADD_FAILURE() << "read";
        } catch (const ViewerStateError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << error.what();
        }
    }
    EXPECT_EQ(read_viewer_state(with("updated_us 4611686018427387904")).updatedUs, kMaxViewerTimeUs);
    EXPECT_EQ(read_viewer_state(with("slides 007")).slides, 7);
}

}  // namespace
}  // namespace velmora::device
