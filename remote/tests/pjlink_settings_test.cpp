#include "config/exhibit_file.h"
#include "remote/pjlink_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::remote {
namespace {

std::vector<SettingEntry> pjlink_section(const std::string& text)
{
    const config::ExhibitFile file = config::read_exhibit_text(text, config::kExhibitFileName);
    EXPECT_EQ(file.error, "");
    std::vector<SettingEntry> entries;
    for (const config::ExhibitEntry& entry : file.section(kPjlinkSection))
        entries.push_back({entry.key, entry.value, entry.line});
    return entries;
}

TEST(PjlinkSettingsTest, NothingGivenIsOffOnThisPcOnly)
{
    const PjlinkSettingsReading reading = read_pjlink_settings({}, config::kExhibitFileName);
    EXPECT_EQ(reading.message, "");
    EXPECT_FALSE(reading.settings.enabled);
    EXPECT_EQ(reading.settings.address, "127.0.0.1");
    EXPECT_EQ(reading.settings.port, 4352);
    EXPECT_EQ(reading.settings.password, "");
}

TEST(PjlinkSettingsTest, ReadsEveryKey)
{
    const PjlinkSettingsReading reading = read_pjlink_settings(pjlink_section("[pjlink]\n"
                                                                              "enabled = Yes\n"
                                                                              "address = 192.168.10.7\n"
                                                                              "port = 14352\n"
                                                                              "password = Hall2secret\n"
                                                                              "name = Stereo viewer, hall 2\n"),
                                                               config::kExhibitFileName);
    EXPECT_EQ(reading.message, "");
    EXPECT_TRUE(reading.settings.enabled);
    EXPECT_EQ(reading.settings.address, "192.168.10.7");
    EXPECT_EQ(reading.settings.port, 14352);
    EXPECT_EQ(reading.settings.password, "Hall2secret");
    EXPECT_EQ(reading.settings.name, "Stereo viewer, hall 2");

    const ServerOptions options = server_options(reading.settings);
    EXPECT_EQ(options.address, "192.168.10.7");
    EXPECT_EQ(options.port, 14352);
    EXPECT_EQ(options.password, "Hall2secret");
    EXPECT_EQ(options.maxConnections, 4u);
    EXPECT_EQ(options.idleTimeout, std::chrono::seconds(30));
}

TEST(PjlinkSettingsTest, ABadLineLeavesTheRemoteControlOffAndSaysWhere)
{
    struct Case {
        std::string line;
        std::string message;
    };
    const std::string off = "; the PJLink remote control stays off";
    const std::vector<Case> cases = {
        {"enabled = maybe", "velmora-exhibit.ini, line 3: enabled is \"maybe\", not yes or no" + off},
        {"address = exhibit.local",
         "velmora-exhibit.ini, line 3: address \"exhibit.local\" is not an IP address (such as 192.168.1.20)" + off},
        {"port = 0", "velmora-exhibit.ini, line 3: port \"0\" is not a port number (1 to 65535)" + off},
        {"port = 65536", "velmora-exhibit.ini, line 3: port \"65536\" is not a port number (1 to 65535)" + off},
        {"port = -1", "velmora-exhibit.ini, line 3: port \"-1\" is not a port number (1 to 65535)" + off},
        {"port = 4352x", "velmora-exhibit.ini, line 3: port \"4352x\" is not a port number (1 to 65535)" + off},
        {"password = has space", "velmora-exhibit.ini, line 3: the password must be 1 to 32 letters and digits" + off},
        {"password = " + std::string(33, 'a'),
         "velmora-exhibit.ini, line 3: the password must be 1 to 32 letters and digits" + off},
        {"name = " + std::string(65, 'n'),
         "velmora-exhibit.ini, line 3: the name must be at most 64 bytes without control characters" + off},
        {"pasword = abc", "velmora-exhibit.ini, line 3: unknown key \"pasword\" in [pjlink] (enabled, address, port, "
                          "password and name are known)" +
                              off},
        {"enabled = no", "velmora-exhibit.ini, line 4: \"enabled\" given a second time (an indented line continues "
                         "the one before)" +
                             off},
    };
    for (const Case& c : cases) {
        const PjlinkSettingsReading reading = read_pjlink_settings(
            pjlink_section("[pjlink]\n\n" + c.line + "\nenabled = yes\n"), config::kExhibitFileName);
        EXPECT_EQ(reading.message, c.message) << c.line;
        EXPECT_FALSE(reading.settings.enabled) << c.line;
        EXPECT_EQ(reading.settings.password, "") << c.line;
    }
}

TEST(PjlinkSettingsTest, APasswordOthersMayReadIsRefused)
{
    const std::vector<SettingEntry> section = pjlink_section("[pjlink]\nenabled = yes\npassword = Secret1\n");
    const PjlinkSettingsReading shared = read_pjlink_settings(section, config::kExhibitFileName, true, 0644);
    EXPECT_EQ(shared.message, "velmora-exhibit.ini holds a password and other users may read it (mode 0644): allow "
                              "only its owner (chmod 600 velmora-exhibit.ini); the PJLink remote control stays off");
    EXPECT_FALSE(shared.settings.enabled);
    EXPECT_EQ(shared.settings.password, "");

    const PjlinkSettingsReading own = read_pjlink_settings(section, config::kExhibitFileName, false, 0600);
    EXPECT_EQ(own.message, "");
    EXPECT_TRUE(own.settings.enabled);

    // Without a password there is nothing to hide.
    const PjlinkSettingsReading open =
        read_pjlink_settings(pjlink_section("[pjlink]\nenabled = yes\n"), config::kExhibitFileName, true, 0644);
    EXPECT_EQ(open.message, "");
    EXPECT_TRUE(open.settings.enabled);
}

TEST(PjlinkSettingsTest, ThePackagedExampleReadsCleanAndLeavesItOff)
{
    std::ifstream in(VELMORA_EXHIBIT_EXAMPLE, std::ios::binary);
    ASSERT_TRUE(in) << VELMORA_EXHIBIT_EXAMPLE;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const config::ExhibitFile file = config::read_exhibit_text(text, config::kExhibitFileName);
    EXPECT_EQ(file.error, "");
    std::vector<SettingEntry> entries;
    for (const config::ExhibitEntry& entry : file.section(kPjlinkSection))
        entries.push_back({entry.key, entry.value, entry.line});
    const PjlinkSettingsReading reading = read_pjlink_settings(entries, config::kExhibitFileName);
    EXPECT_EQ(reading.message, "");
    EXPECT_FALSE(reading.settings.enabled);
}

}  // namespace
}  // namespace velmora::remote
