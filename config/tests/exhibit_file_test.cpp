/*
 * Checks how the exhibit's settings file is read, first from text in memory and then from disk.
 * The result carries the entries in file order together with an error text, so a caller has to
 * look at `error` and not wait for an exception. Reading from disk adds whether the file was found
 * and who may read it. The disk tests each work in a folder of their own, which is made before the
 * test and removed after it.
 */
#include "config/exhibit_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::config {
namespace {

namespace fs = std::filesystem;

TEST(ExhibitFileTest, ReadsSectionsKeysValuesAndTheirLines)
{
    const ExhibitFile file = read_exhibit_text("; the exhibit's settings\n"
                                               "\n"
                                               "[pjlink]\n"
                                               "enabled = yes\r\n"
                                               "port=4352   ; the standard port\n"
                                               "# a comment\n"
                                               "[other]\n"
                                               "name = Hall 2 viewer\n",
                                               kExhibitFileName);
    EXPECT_TRUE(file.found);
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.entries.size(), 3u);
    EXPECT_EQ(file.entries[0].section, "pjlink");
    EXPECT_EQ(file.entries[0].key, "enabled");
    // The line ends in "\r\n", and the carriage return must not become part of the value.
    EXPECT_EQ(file.entries[0].value, "yes");
    EXPECT_EQ(file.entries[0].line, 4);
    EXPECT_EQ(file.entries[1].key, "port");
    // The comment after the value and the spaces before it are cut off, while the spaces inside
    // "Hall 2 viewer" below are kept.
    EXPECT_EQ(file.entries[1].value, "4352");
    EXPECT_EQ(file.entries[1].line, 5);
    EXPECT_EQ(file.entries[2].section, "other");
    EXPECT_EQ(file.entries[2].value, "Hall 2 viewer");
    EXPECT_EQ(file.entries[2].line, 8);

    const std::vector<ExhibitEntry> pjlink = file.section("pjlink");
    ASSERT_EQ(pjlink.size(), 2u);
    EXPECT_EQ(pjlink[1].key, "port");
    EXPECT_TRUE(file.section("missing").empty());
}

TEST(ExhibitFileTest, ErrorsNameTheFileAndTheLine)
{
    struct Case {
        std::string text;
        std::string error;
    };
    // The zero-byte case passes the length 6 explicitly, since a string built from the literal
    // alone would end before the zero. Its message has no line number, unlike the others.
    const std::vector<Case> cases = {
        {"[pjlink]\nenabled\n", "velmora-exhibit.ini, line 2: neither \"key = value\" nor a [section]"},
        {"[pjlink\nport = 1\n", "velmora-exhibit.ini, line 1: neither \"key = value\" nor a [section]"},
        {"a = 1\n" + std::string(300, 'x') + " = 2\n", "velmora-exhibit.ini, line 2: longer than 198 characters"},
        {std::string("a = 1\0", 6), "velmora-exhibit.ini: not a text file (it holds a zero byte)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_exhibit_text(c.text, kExhibitFileName).error, c.error) << c.text;
}

TEST(ExhibitFileTest, AnIndentedLineContinuesTheKeyBefore)
{
    // inih's rule: the meaning of the section sees the key a second time.
    const ExhibitFile file = read_exhibit_text("[pjlink]\nname = Hall\n  port = 4352\n", kExhibitFileName);
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.entries.size(), 2u);
    // The indented "port = 4352" does not become a key of its own. It arrives as a second "name"
    // entry that carries its own line number, 3.
    EXPECT_EQ(file.entries[1].key, "name");
    EXPECT_EQ(file.entries[1].line, 3);
}

TEST(ExhibitFileTest, AnEmptyFileHoldsNothingAndIsFine)
{
    const ExhibitFile file = read_exhibit_text("", kExhibitFileName);
    EXPECT_EQ(file.error, "");
    EXPECT_TRUE(file.entries.empty());
}

class ExhibitFileOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("velmora-exhibit-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before `TearDown` may have left, as an old file would break
        // the test for a missing one. An absent folder is no error here.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path write(const std::string& text)
    {
        const fs::path path = folder / kExhibitFileName;
        // Binary mode keeps the bytes as given on every platform. The temporary stream closes at
        // the end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path folder;
};

TEST_F(ExhibitFileOnDiskTest, AMissingFileIsNoError)
{
    const ExhibitFile file = read_exhibit_file(folder / kExhibitFileName);
    // `found` is what tells a missing file from an empty one, since both have no error and no
    // entries.
    EXPECT_FALSE(file.found);
    EXPECT_EQ(file.error, "");
    EXPECT_TRUE(file.entries.empty());
}

TEST_F(ExhibitFileOnDiskTest, ReadsTheFileAndSaysWhoElseMayReadIt)
{
    const fs::path path = write("[pjlink]\nenabled = on\n");
    // The mode is set explicitly because that of a new file depends on the umask of the process.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const ExhibitFile own = read_exhibit_file(path);
    EXPECT_TRUE(own.found);
    EXPECT_EQ(own.error, "");
    ASSERT_EQ(own.entries.size(), 1u);
    EXPECT_FALSE(own.openToOthers);
#ifndef _WIN32
    EXPECT_EQ(own.mode, 0600u);
    // Adding group read turns 0600 into 0640, which is enough to count as open to others.
    fs::permissions(path, fs::perms::group_read, fs::perm_options::add);
    const ExhibitFile shared = read_exhibit_file(path);
    EXPECT_TRUE(shared.openToOthers);
    EXPECT_EQ(shared.mode, 0640u);
#endif
}

TEST_F(ExhibitFileOnDiskTest, AFolderInTheFilesPlaceIsAnError)
{
    fs::create_directories(folder / kExhibitFileName);
    const ExhibitFile file = read_exhibit_file(folder / kExhibitFileName);
    // Something exists under the name, so it counts as found, and the error tells why it cannot be
    // read.
    EXPECT_TRUE(file.found);
    EXPECT_EQ(file.error, "velmora-exhibit.ini: not a plain file");
}

}  // namespace
}  // namespace velmora::config
