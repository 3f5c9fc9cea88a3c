// Writing one section of velmora-exhibit.ini back: everything else of the
// file stays byte for byte.

#include "config/exhibit_file.h"
#include "config/exhibit_file_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::config {
namespace {

const std::vector<std::string> kNewLines = {"monday = closed", "tuesday = 10:00-17:00"};

TEST(ExhibitFileEditTest, ReplacesTheSectionAndKeepsEverythingElse)
{
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"an empty file gets the section alone", "", "[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n"},
        {"a missing section goes at the end after a blank line", "; the exhibit\n[pjlink]\npassword = s3cret\n",
         "; the exhibit\n[pjlink]\npassword = s3cret\n\n[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n"},
        {"a last line without its line ending gets one first", "[pjlink]\nenabled = yes",
         "[pjlink]\nenabled = yes\n\n[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n"},
        {"the body is replaced; the sections around it and their comments stay",
         "[pjlink]\npassword = s3cret ; keep\n\n[schedule]\nmonday = 10:00-12:00\nfriday = closed\n\n"
         "# the next one\n[other]\nname = Hall 2\n",
         "[pjlink]\npassword = s3cret ; keep\n\n[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n\n"
         "# the next one\n[other]\nname = Hall 2\n"},
        {"comments right after the header stay, those among the entries go",
         "[schedule]\n; local time\nmonday = 10:00-12:00\n; old\nsunday = closed\n",
         "[schedule]\n; local time\nmonday = closed\ntuesday = 10:00-17:00\n"},
        {"a header at the end without a line ending", "[a]\nx = 1\n[schedule]",
         "[a]\nx = 1\n[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n"},
        {"later sections of that name go, what follows them stays",
         "[schedule]\nmonday = 1\n\n[pjlink]\nport = 4352\n\n[schedule]\nfriday = closed\n\n; tail\n[x]\ny = 2\n",
         "[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n\n[pjlink]\nport = 4352\n\n\n; tail\n[x]\ny = 2\n"},
        {"a section whose name only begins the same is another section", "[schedules]\nmonday = 1\n",
         "[schedules]\nmonday = 1\n\n[schedule]\nmonday = closed\ntuesday = 10:00-17:00\n"},
        {"an indented header is that section", "  [schedule]\nmonday = 1\n",
         "  [schedule]\nmonday = closed\ntuesday = 10:00-17:00\n"},
        {"CRLF files stay CRLF", "[pjlink]\r\npassword = s3cret\r\n\r\n[schedule]\r\nmonday = 1\r\n",
         "[pjlink]\r\npassword = s3cret\r\n\r\n[schedule]\r\nmonday = closed\r\ntuesday = 10:00-17:00\r\n"},
        {"CRLF files get a missing section in CRLF", "[pjlink]\r\nenabled = no\r\n",
         "[pjlink]\r\nenabled = no\r\n\r\n[schedule]\r\nmonday = closed\r\ntuesday = 10:00-17:00\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replace_exhibit_section(c.text, "schedule", kNewLines), c.expected) << c.what;
}

TEST(ExhibitFileEditTest, NoLinesLeaveAnEmptySection)
{
    EXPECT_EQ(replace_exhibit_section("[schedule]\nmonday = closed\n[x]\n", "schedule", {}), "[schedule]\n[x]\n");
}

TEST(ExhibitFileEditTest, TheReaderSeesTheNewSectionAndTheOthersUnchanged)
{
    const std::string before = "[pjlink]\nenabled = yes\npassword = s3cret\n\n[schedule]\nmonday = 9:00-10:00\n"
                               "[schedule]\nsunday = closed\n";
    const ExhibitFile file = read_exhibit_text(replace_exhibit_section(before, "schedule", kNewLines), "x.ini");
    ASSERT_EQ(file.error, "");
    const std::vector<ExhibitEntry> schedule = file.section("schedule");
    ASSERT_EQ(schedule.size(), 2u);
    EXPECT_EQ(schedule[0].key, "monday");
    EXPECT_EQ(schedule[0].value, "closed");
    EXPECT_EQ(schedule[1].key, "tuesday");
    const std::vector<ExhibitEntry> pjlink = file.section("pjlink");
    ASSERT_EQ(pjlink.size(), 2u);
    EXPECT_EQ(pjlink[1].value, "s3cret");
}

}  // namespace
}  // namespace velmora::config
