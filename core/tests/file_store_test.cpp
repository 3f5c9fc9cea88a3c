// The file seam on POSIX systems: replacing in one step, what is never
// replaced (a file held by another program, a read-only file, a folder),
// symbolic links written through, permissions, and a file system that
// refuses locks, played by a lock function that refuses.

#include "core/file_store.h"
#include "core/file_store_posix.h"
#include "core/tests/portable_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::files {
namespace {

namespace fs = std::filesystem;

class FileStoreTest : public ::testing::Test {
protected:
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~FileStoreTest() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Writes straight into the file, past the seam: no lock is taken, and an existing file keeps
    // its permissions.
    static void write_plainly(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Reads without the seam's locks, so it also works while a test holds the file. A missing or
    // unreadable file gives an empty text as well, so the result proves something only against
    // text that is not empty.
    static std::string content(const fs::path& path)
    {
        std::ostringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }

    // Follows links, so a link gives its target's mode. The mask drops the file type and keeps the
    // permission, set-id and sticky bits.
    static mode_t mode_of(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    // Hidden names are included, so a temporary file left behind shows up; the set makes the
    // directory's order irrelevant.
    static std::set<std::string> names_in(const fs::path& where)
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(where))
            names.insert(entry.path().filename().string());
        return names;
    }

    const fs::path folder = velmora::testing::make_temp_folder("file-store-test");
    const fs::path file = folder / "Velmora_viewer.cfg";
};

// Sets the umask for one scope.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, which is the one to put back. It belongs to the whole
    // process, not to the thread.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// Takes the seam's locks with `lock` for one scope.
class ScopedLockFunction {
public:
    // set_lock_function hands back the function in use until then, so the destructor can restore
    // it, in nested scopes too.
    explicit ScopedLockFunction(LockFunction lock) : old_(set_lock_function(lock)) {}
    ~ScopedLockFunction() { set_lock_function(old_); }
    ScopedLockFunction(const ScopedLockFunction&) = delete;
    ScopedLockFunction& operator=(const ScopedLockFunction&) = delete;

private:
    LockFunction old_;
};

TEST_F(FileStoreTest, AFileIsReplacedWholeAndNothingIsLeftBesideIt)
{
    EXPECT_FALSE(read_file_exclusively(file)) << "no file yet";
    const std::string first = "viewer_type\r\n1\r\n";
    ASSERT_TRUE(replace_file(file, first));
    EXPECT_EQ(read_file_exclusively(file), first);

    const std::string second(100000, 'x');
    ASSERT_TRUE(replace_file(file, second));
    EXPECT_EQ(read_file_exclusively(file), second);
    // An empty text is content like any other: the file then reads as "", where the missing one
    // above gave no result.
    ASSERT_TRUE(replace_file(file, ""));
    EXPECT_EQ(read_file_exclusively(file), "");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"Velmora_viewer.cfg"});
}

TEST_F(FileStoreTest, ANewFileGetsThePermissionsTheUmaskLeaves)
{
    // A new file gets 0666 without the bits of the mask: 0666 with 027 taken away is 0640.
    const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}};
    for (const auto& [mask, expected] : cases) {
        // The mask is written in decimal here, 022 as 18; the name only has to differ between the
        // cases.
        const fs::path made = folder / ("umask-" + std::to_string(mask) + ".cfg");
        {
            const ScopedUmask umask(mask);
            ASSERT_TRUE(replace_file(made, "1\r\n"));
        }
        EXPECT_EQ(mode_of(made), expected) << "umask " << std::oct << mask;
    }
}

TEST_F(FileStoreTest, AReplacedFileKeepsItsPermissionsWhateverTheUmask)
{
    // With this mask a file made afresh from 0666 would end as 0644, so 0664 and 0666 coming back
    // unchanged show that the old file's mode was taken over.
    const ScopedUmask umask(022);
    for (const mode_t kept : {0600, 0640, 0664, 0666, 0604}) {
        write_plainly(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), kept), 0);
        ASSERT_TRUE(replace_file(file, "new"));
        EXPECT_EQ(mode_of(file), kept) << std::oct << kept;
        EXPECT_EQ(content(file), "new");
    }
}

TEST_F(FileStoreTest, AReadOnlyFileIsNeverReplacedEvenByRoot)
{
    // Root may open any file for writing: only the permissions say that the
    // file is frozen on purpose.
    for (const mode_t readOnly : {0444, 0400, 0000}) {
        write_plainly(file, "frozen");
        ASSERT_EQ(::chmod(file.c_str(), readOnly), 0);
        EXPECT_FALSE(replace_file(file, "new")) << std::oct << readOnly;
        EXPECT_EQ(mode_of(file), readOnly);
        EXPECT_EQ(names_in(folder), std::set<std::string>{"Velmora_viewer.cfg"}) << "the new file was removed";
        // Without this, content() could not read a 0000 file and the next round could not rewrite
        // it, unless run by root.
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        EXPECT_EQ(content(file), "frozen");
    }
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(read_file_exclusively(file), "frozen") << "still read";
}

TEST_F(FileStoreTest, AFileThisProgramMayNotWriteIsNeverReplaced)
{
    if (velmora::testing::running_as_root())
        GTEST_SKIP() << "root may write any file";
    write_plainly(file, "owner only");
    // Some write bit is set, so looking for write bits alone would let this file through. The
    // system judges the owner by the owner's bits, here read only, even where the group could
    // write.
    ASSERT_EQ(::chmod(file.c_str(), 0464), 0);  // the group may write it, its owner may not
    EXPECT_FALSE(replace_file(file, "new"));
    EXPECT_EQ(content(file), "owner only");
}

TEST_F(FileStoreTest, ASymbolicLinkIsWrittenThroughToItsTarget)
{
    const fs::path elsewhere = folder / "exhibit";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "viewer.cfg";
    write_plainly(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_directory(folder / "work");
    const fs::path absolute = folder / "work" / "absolute.cfg";
    const fs::path relative = folder / "work" / "relative.cfg";
    const fs::path chained = folder / "work" / "chained.cfg";
    fs::create_symlink(target, absolute);
    // A relative target counts from the link's own folder, work, not from the current directory.
    fs::create_symlink("../exhibit/viewer.cfg", relative);
    fs::create_symlink("relative.cfg", chained);

    for (const fs::path& link : {absolute, relative, chained}) {
        const std::string text = "through " + link.filename().string();
        ASSERT_TRUE(replace_file(link, text)) << link;
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(content(target), text);
        EXPECT_EQ(read_file_exclusively(link), text);
        EXPECT_EQ(mode_of(target), 0640u);
        EXPECT_EQ(names_in(elsewhere), std::set<std::string>{"viewer.cfg"}) << "written beside the target";
        EXPECT_EQ(names_in(folder / "work"), (std::set<std::string>{"absolute.cfg", "chained.cfg", "relative.cfg"}));
    }
}

TEST_F(FileStoreTest, ALinkToNoFileYetMakesTheTargetAndALoopIsRefused)
{
    const fs::path target = folder / "made.cfg";
    // made.cfg does not exist yet: the link must survive and its target be made, rather than a
    // file take the link's place.
    fs::create_symlink("made.cfg", file);
    ASSERT_TRUE(replace_file(file, "new"));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(content(target), "new");

    const fs::path loop = folder / "loop.cfg";
    // Points at itself, so following it never reaches a file.
    fs::create_symlink("loop.cfg", loop);
    EXPECT_FALSE(replace_file(loop, "new"));
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"Velmora_viewer.cfg", "loop.cfg", "made.cfg"}));
}

TEST_F(FileStoreTest, WhatIsNoRegularFileIsNeitherReadNorReplaced)
{
    const fs::path taken = folder / "taken.cfg";
    fs::create_directories(taken / "inside");
    // Opening a FIFO for reading in the plain way waits for a writer, so code that opened it
    // before asking what it is would hang here rather than fail.
    const fs::path fifo = folder / "fifo.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const fs::path& path : {taken, fifo}) {
        EXPECT_FALSE(read_file_exclusively(path)) << path;
        EXPECT_FALSE(replace_file(path, "new")) << path;
    }
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"fifo.cfg", "taken.cfg"}));
    EXPECT_FALSE(replace_file(folder / "no folder" / "a.cfg", "new"));
}

TEST_F(FileStoreTest, AFileLockedByAnotherProgramStaysAsItIs)
{
    write_plainly(file, "held");
    const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // fcntl record locks would not do here: they belong to the process, and a process does not
    // conflict with itself.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);  // another open file: another program's lock

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(read_file_exclusively(file));
    EXPECT_FALSE(replace_file(file, "new"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a held lock is no refused one";
    EXPECT_EQ(content(file), "held");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"Velmora_viewer.cfg"});

    ::close(holder);
    // Closing the only descriptor of that open file dropped its lock, so the same call now
    // succeeds.
    EXPECT_TRUE(replace_file(file, "new"));
    EXPECT_EQ(read_file_exclusively(file), "new");
}

// What refuse_lock answers, as an errno value. It lives outside the function because a plain
// function carries no state that a test could set.
int refusal = 0;
int refuse_lock(int)
{
    return refusal;
}

TEST_F(FileStoreTest, WhereLocksAreRefusedTheFileIsReadAndReplacedWithoutOneAndThatIsSaidOnce)
{
    const ScopedLockFunction refusing(&refuse_lock);
    // NFS and network shares: no lock manager, no flock, flock as a write
    // lock on a file opened for reading, a file system that knows no locks.
    for (const int error : {ENOLCK, EOPNOTSUPP, EBADF, EINVAL, ENOSYS}) {
        refusal = error;
        // A fresh name each round: the message is expected once for three calls on one path, then
        // again for the next.
        const fs::path path = folder / ("refused-" + std::to_string(error) + ".cfg");
        write_plainly(path, "old");

        ::testing::internal::CaptureStderr();
        EXPECT_EQ(read_file_exclusively(path), "old") << std::strerror(error);
        EXPECT_TRUE(replace_file(path, "new")) << std::strerror(error);
        EXPECT_EQ(read_file_exclusively(path), "new");
        const std::string said = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(said, "\"" + path.string() + "\": the file system refuses locks (" + std::strerror(error) +
                            "); the file is read and replaced without one\n");
    }
}

TEST_F(FileStoreTest, ALockFunctionSayingTheLockIsHeldKeepsTheFile)
{
    const ScopedLockFunction holding(&refuse_lock);
    // This answer means that someone holds the lock. Unlike the errors above, it must not lead to
    // going on without one.
    refusal = EWOULDBLOCK;
    write_plainly(file, "held");
    EXPECT_FALSE(read_file_exclusively(file));
    EXPECT_FALSE(replace_file(file, "new"));
    EXPECT_EQ(content(file), "held");
}

}  // namespace
}  // namespace velmora::files
