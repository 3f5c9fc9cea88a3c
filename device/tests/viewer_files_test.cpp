// The simulated viewer's files on this system: what every form must do.
#include "device/simulated_viewer.h"
#include "device/tests/temp_folder.h"
#include "device/viewer_files.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora::device {
namespace {

using testing::TempFolder;

// Checks the layer beneath the simulated viewer that reads, replaces and locks its files, and the
// folder and file names it accepts. Content goes in through replace and comes back whole through
// read, which throws when the text is longer than the given limit: 15 bytes against a limit of 4.
// Change locks and sequence locks are taken without waiting, so a second holder learns at once
// that it is too late. One test goes through the viewer itself to show that a name reaches the
// file system intact.
TEST(ViewerFiles, AMissingStateReadsEmptyAndAReplacedOneReadsWhole)
{
    TempFolder folder;
    ViewerFiles files(folder.file("viewer"));
    EXPECT_EQ(files.read(4096), std::nullopt);
    files.replace("first\n");
    EXPECT_EQ(files.read(4096), "first\n");
    files.replace("second, longer\n");
    EXPECT_EQ(files.read(4096), "second, longer\n");
    EXPECT_THROW(files.read(4), std::runtime_error);
    files.replace("");
    EXPECT_EQ(files.read(4096), std::optional<std::string>("")) << "an empty file is there, not missing";
    EXPECT_TRUE(std::filesystem::exists(folder.file("viewer.lock")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("viewer.new")));
}

TEST(ViewerFiles, EachLockHasOneHolderAcrossOpeningsAndTheTwoKindsAreApart)
{
    TempFolder folder;
    ViewerFiles one(folder.file("viewer"));
    ViewerFiles other(folder.file("viewer"));

    ASSERT_EQ(one.tryLockChange(), LockTry::taken);
    EXPECT_EQ(other.tryLockChange(), LockTry::busy);
    // Ownership of this lock is the pointer itself: it lasts until the last copy is gone, whereas
    // the change lock needs an explicit unlock.
    std::shared_ptr<void> sequence = other.trySequenceLock();
    EXPECT_NE(sequence, nullptr) << "a change lock must not hold up a sequence";
    one.unlockChange();
    EXPECT_EQ(other.tryLockChange(), LockTry::taken);
    other.unlockChange();

    EXPECT_EQ(one.trySequenceLock(), nullptr);
    // Dropping the pointer frees the lock, so the first object can now take it.
    sequence.reset();
    EXPECT_NE(one.trySequenceLock(), nullptr);
}

TEST(ViewerFiles, AFileNamedWithLettersBeyondAsciiWorks)
{
    TempFolder folder;
    // The two escaped bytes are one accented letter in UTF-8.
    const std::string path = folder.file("viewer") + "-t\xC3\xB4ne";
    VirtualClock clock;
    SimulatedViewer writer(path, clock);
    writer.reset(17, 3);
    // Opened while the writer is still alive, so both objects must arrive at the same file from
    // the same name.
    SimulatedViewer reader(path, clock);
    EXPECT_EQ(reader.state().slides, 17);
}

TEST(ViewerFiles, AMissingFolderIsRefusedWithItsName)
{
    TempFolder folder;
    const std::string missing = (folder.path() / "no-such-folder").string();
    try {
        ViewerFiles files(missing + "/viewer");
        FAIL() << "a missing folder was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-folder"), std::string::npos) << error.what();
    }
}

TEST(ViewerFiles, TheDefaultFileLivesInAFolderOfItsOwn)
{
    const std::string path = default_viewer_state_path();
    EXPECT_EQ(std::filesystem::path(path).filename(), "simulated-viewer");
    EXPECT_NE(viewer_folder_of(path), ".");
}

}  // namespace
}  // namespace velmora::device
