// The console's lock: which viewer a port choice names, one holder at a time,
// freed when the holder lets go or dies, and the holder's process id for the
// message of the console it refuses.
#include "device/console_lock.h"
#include "device/tests/temp_folder.h"
#include "device/viewer_files.h"

#include "core/tests/portable_test_support.h"
#include "core/utf8_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora::device {
namespace {

using testing::TempFolder;

// Both systems' process id types are brought to long, so that the tests can compare the result
// with a lock try's holder and print it as the lock file's text.
long own_pid()
{
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

// The path as a lock target spells it: weakly_canonical resolves the part that exists, links
// included, and merely tidies the rest, so a state file that has not been made yet can be named
// too. Expected values pass through here because the temporary folder itself may be reached by a
// link.
std::string spelled(const std::filesystem::path& path)
{
    return utf8_from_path(std::filesystem::weakly_canonical(path));
}

ConsoleLockTarget simulated_viewer_in(const TempFolder& folder)
{
    // Asking for a target binds no viewer, so the state file "viewer" need not exist in the
    // folder.
    const std::optional<ConsoleLockTarget> target = console_lock_target(("sim:" + folder.file("viewer")).c_str());
    // gtest's ASSERT macros return without a value and cannot stand in a function that returns
    // one; an exception fails the calling test instead.
    if (!target)
        throw std::runtime_error("no lock for the simulated viewer");
    return *target;
}

// Another try, as another console would make it: from a thread of its own,
// since on Windows the thread that holds a mutex may take it again.
ConsoleLockTry try_elsewhere(const ConsoleLockTarget& target)
{
    ConsoleLockTry result;
    // The join comes before the return, so the thread may write to the local result by reference.
    // A hold it took lives on in the returned value.
    std::thread([&] { result = try_console_lock(target); }).join();
    return result;
}

TEST(ConsoleLockTarget, TheSimulatedViewerIsItsStateFileHoweverItIsNamed)
{
    TempFolder folder;
    const ConsoleLockTarget target = simulated_viewer_in(folder);
    EXPECT_EQ(target.kind, "sim");
    EXPECT_EQ(target.viewer, spelled(folder.path() / "viewer"));
    // The wording of the description is left free; it has to contain the viewer's path.
    EXPECT_NE(target.description().find(target.viewer), std::string::npos);

    // A relative name is taken from the current folder, as binding takes it.
    const std::filesystem::path started = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back before the ASSERT below,
    // which would leave the test early and strand later tests in the temporary folder.
    std::filesystem::current_path(folder.path());
    const std::optional<ConsoleLockTarget> relative = console_lock_target("sim:viewer");
    std::filesystem::current_path(started);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->viewer, target.viewer);

    // With and without the colon the path is empty, and both mean the default file.
    for (const char* defaultFile : {"sim", "sim:"}) {
        const std::optional<ConsoleLockTarget> byDefault = console_lock_target(defaultFile);
        ASSERT_TRUE(byDefault) << defaultFile;
        EXPECT_EQ(byDefault->viewer, spelled(path_from_utf8(default_viewer_state_path()))) << defaultFile;
    }
}

TEST(ConsoleLockTarget, APortThisBuildCannotBindDrivesNoViewer)
{
    EXPECT_FALSE(console_lock_target("lpt1"));
    // The kind must match as a whole; beginning with "sim" is not enough.
    EXPECT_FALSE(console_lock_target("sim-like"));
#ifdef _WIN32
    EXPECT_FALSE(console_lock_target("ppdev"));
    // A null choice stands for an unset variable and falls to the system's default, which is a
    // real target here, not a missing one.
    const std::optional<ConsoleLockTarget> byDefault = console_lock_target(nullptr);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->kind, "inpout");
#else
    EXPECT_FALSE(console_lock_target("inpout"));
#endif
}

TEST(ConsoleLock, OneHolderAtATimeAndTheOthersLearnItsProcessId)
{
    TempFolder folder;
    const ConsoleLockTarget target = simulated_viewer_in(folder);

    // Not const, because the hold is let go by hand further down.
    ConsoleLockTry first = try_console_lock(target);
    ASSERT_TRUE(first.taken()) << first.problem;
    EXPECT_FALSE(first.busy());

    const ConsoleLockTry second = try_elsewhere(target);
    EXPECT_FALSE(second.taken());
    EXPECT_TRUE(second.busy()) << second.problem;
    // The second try runs in another thread of this same process, so the id it reports is our own.
    EXPECT_EQ(second.holder, own_pid());

    // Dropping the hold is what frees the lock; `first` itself stays in scope until the test ends.
    first.hold.reset();
    const ConsoleLockTry afterward = try_elsewhere(target);
    EXPECT_TRUE(afterward.taken()) << "freed when its holder lets go: " << afterward.problem;
}

TEST(ConsoleLock, TwoViewersHaveTwoLocks)
{
    TempFolder one;
    TempFolder other;
    // Both results stay alive to the end, so the two locks are held at the same time. If the two
    // folders led to one lock, the second try would come back busy.
    const ConsoleLockTry first = try_console_lock(simulated_viewer_in(one));
    const ConsoleLockTry second = try_elsewhere(simulated_viewer_in(other));
    EXPECT_TRUE(first.taken()) << first.problem;
    EXPECT_TRUE(second.taken()) << second.problem;
}

#ifndef _WIN32
// The whole file as text. A file that cannot be opened gives an empty string, the same as an empty
// file.
std::string text_of(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ConsoleLock, TheSimulatedViewersLockFileLiesBesideItsStateAndNamesTheHolder)
{
    TempFolder folder;
    const ConsoleLockTarget target = simulated_viewer_in(folder);
    EXPECT_EQ(console_lock_place(target), spelled(folder.path() / "viewer.console"));

    const ConsoleLockTry held = try_console_lock(target);
    ASSERT_TRUE(held.taken()) << held.problem;
    // Read while `held` is still alive: the holder's id in decimal and a newline, with nothing
    // after it.
    EXPECT_EQ(text_of(folder.file("viewer.console")), std::to_string(own_pid()) + "\n");
}

TEST(ConsoleLock, AFileThatADeadConsoleLeftBlocksNobody)
{
    TempFolder folder;
    const ConsoleLockTarget target = simulated_viewer_in(folder);
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // the try. It is a well-formed id, which shows that the lock decides and not what the file
    // says.
    std::ofstream(folder.file("viewer.console")) << "999999999\n";

    const ConsoleLockTry taken = try_console_lock(target);
    EXPECT_TRUE(taken.taken()) << taken.problem;
    // Exact equality also proves that the old text was cleared. An id of 1234 written over the ten
    // old characters without clearing them would leave "1234\n9999\n".
    EXPECT_EQ(text_of(folder.file("viewer.console")), std::to_string(own_pid()) + "\n");
}

TEST(ConsoleLock, AHolderThatIsKilledFreesIt)
{
    TempFolder folder;
    const ConsoleLockTarget target = simulated_viewer_in(folder);
    // The child reports through this pipe once it has tried the lock, so the parent does not have
    // to guess how long that takes.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The child never returns from this branch: it waits to be killed or leaves by _exit,
        // which runs neither destructors nor exit handlers in the copied process.
        const ConsoleLockTry held = try_console_lock(target);
        const char taken = held.taken() ? 'y' : 'n';
        if (::write(ready[1], &taken, 1) != 1)
            ::_exit(1);
        // pause() returns after a handled signal, hence the loop around it.
        for (;;)
            ::pause();  // until killed
    }
    ::close(ready[1]);
    char taken = 0;
    // The parent has closed its own write end, so a child that dies before reporting makes this
    // read return 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(taken, 'y');

    // The holder is a different process, so a plain try from this thread is enough.
    const ConsoleLockTry whileItLives = try_console_lock(target);
    EXPECT_TRUE(whileItLives.busy()) << whileItLives.problem;
    EXPECT_EQ(whileItLives.holder, static_cast<long>(holder));

    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    int status = 0;
    // kill() merely sends the signal. Waiting for the child makes sure it has ended, and its open
    // files with it, before the lock is tried again.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFSIGNALED(status));

    const ConsoleLockTry afterItDied = try_console_lock(target);
    EXPECT_TRUE(afterItDied.taken()) << afterItDied.problem;
}

TEST(ConsoleLock, AHolderThatHasNotWrittenItsProcessIdYetIsBusyWithoutOne)
{
    TempFolder folder;
    const ConsoleLockTarget target = simulated_viewer_in(folder);
    const ConsoleLockTry held = try_console_lock(target);
    ASSERT_TRUE(held.taken()) << held.problem;
    // No text yet, digits with letters behind them, and a negative number: none of them may be
    // passed on as a process id.
    for (const char* text : {"", "12ab\n", "-5\n"}) {
        // Rewrites the text by name while the lock stays held, so the answer must still be busy
        // and just the id is lost.
        std::ofstream(folder.file("viewer.console"), std::ios::trunc) << text;
        const ConsoleLockTry other = try_console_lock(target);
        EXPECT_TRUE(other.busy()) << other.problem;
        EXPECT_EQ(other.holder, std::nullopt) << "file text: \"" << text << "\"";
    }
}

TEST(ConsoleLock, ALinkOrAFolderInTheLockFilesPlaceIsAProblemNotALock)
{
    TempFolder folder;
    const ConsoleLockTarget target = simulated_viewer_in(folder);
    // A folder cannot be opened as a lock file. The result must be neither taken nor busy, since
    // no other console is there to wait for.
    std::filesystem::create_directory(folder.file("viewer.console"));
    ConsoleLockTry tried = try_console_lock(target);
    EXPECT_FALSE(tried.taken());
    EXPECT_FALSE(tried.busy());
    EXPECT_NE(tried.problem.find("viewer.console"), std::string::npos) << tried.problem;

    // The place has to be empty before the link can be made there.
    std::filesystem::remove(folder.file("viewer.console"));
    // The link's target does not exist, so an open that followed the link and created the file
    // would give itself away by making "elsewhere".
    std::filesystem::create_symlink(folder.file("elsewhere"), folder.file("viewer.console"));
    tried = try_console_lock(target);
    EXPECT_FALSE(tried.taken());
    EXPECT_NE(tried.problem.find("symbolic link"), std::string::npos) << tried.problem;
    EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere"))) << "the link is not followed";
}

TEST(ConsoleLock, AStateFileInAMissingFolderIsAProblem)
{
    TempFolder folder;
    // Naming the viewer succeeds although its folder is missing; the failure comes when the lock
    // is tried.
    const std::optional<ConsoleLockTarget> target =
        console_lock_target(("sim:" + folder.file("missing") + "/viewer").c_str());
    ASSERT_TRUE(target);
    const ConsoleLockTry tried = try_console_lock(*target);
    EXPECT_FALSE(tried.taken());
    EXPECT_FALSE(tried.problem.empty());
}

TEST(ConsoleLock, TheDefaultSimulatedViewersFolderIsMadeForTheLock)
{
    TempFolder runtime;
    // Set before the target is asked for, because the default file's path is worked out from this
    // variable.
    const velmora::testing::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path().c_str());
    const std::optional<ConsoleLockTarget> target = console_lock_target("sim");
    ASSERT_TRUE(target);
    const ConsoleLockTry held = try_console_lock(*target);
    EXPECT_TRUE(held.taken()) << held.problem;
    // The temporary folder started without a "velmora" folder, so finding the lock file there
    // shows that the try made the folder.
    EXPECT_TRUE(std::filesystem::exists(runtime.path() / "velmora" / "simulated-viewer.console"));
}
#endif

#ifdef __linux__
TEST(ConsoleLock, APpdevDeviceHasALockFileInTheUsersRuntimeFolderNamedAfterIt)
{
    TempFolder runtime;
    const velmora::testing::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path().c_str());
    const std::string folder = spelled(runtime.path()) + "/velmora/";

    const std::optional<ConsoleLockTarget> byDefault = console_lock_target("ppdev");
    const std::optional<ConsoleLockTarget> named = console_lock_target("ppdev:/dev/parport0");
    ASSERT_TRUE(byDefault);
    ASSERT_TRUE(named);
    // Leaving out the device means /dev/parport0, so both spellings must share one lock.
    EXPECT_EQ(byDefault->viewer, named->viewer);
    EXPECT_EQ(console_lock_place(*byDefault), folder + "ppdev-dev-parport0.console");

    // Paths that a plain '/' -> '-' would mix up keep apart.
    const struct {
        const char* choice;
        const char* file;
    } cases[] = {
        {"ppdev:/dev/a-b", "ppdev-dev-a%2Db.console"},
        {"ppdev:/dev/a/b", "ppdev-dev-a-b.console"},
        {"ppdev:/dev/x y", "ppdev-dev-x%20y.console"},
    };
    for (const auto& each : cases) {
        const std::optional<ConsoleLockTarget> target = console_lock_target(each.choice);
        ASSERT_TRUE(target) << each.choice;
        // A slash becomes '-', so a '-' already in the path has to be escaped: "/dev/a-b" ends in
        // "a%2Db" while "/dev/a/b" ends in "a-b", and the two devices get separate files.
        EXPECT_EQ(console_lock_place(*target), folder + each.file) << each.choice;
    }

    const ConsoleLockTry held = try_console_lock(*named);
    ASSERT_TRUE(held.taken()) << held.problem;
    // Held under the one spelling and tried under the other: busy proves that the lock is shared,
    // beyond the equal names checked above.
    EXPECT_TRUE(try_elsewhere(*byDefault).busy()) << "\"ppdev\" is /dev/parport0";
}
#endif

}  // namespace
}  // namespace velmora::device
