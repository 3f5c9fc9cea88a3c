/*
 * Checks how the rated and warning lamp hours pass between the settings table and the program, and
 * how hours are turned into text and back. Each fixture test opens its own database in a temporary
 * folder. store() writes rows directly, past set_lamp_settings(), so that lamp_settings() also
 * meets text which that writer would never have put there.
 */
#include "stats/lamp_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "device/tests/temp_folder.h"

namespace velmora::stats {
namespace {

class LampSettingsTest : public ::testing::Test {
protected:
    // OR REPLACE lets each case of a loop overwrite the row left by the case before.
    void store(std::string_view name, std::string_view value)
    {
        Statement insert = db.prepare("INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)");
        insert.bind(1, name).bind(2, value);
        insert.step();
    }

    // Declared before db: its path is needed to open the database, and the connection closes
    // before this member is destroyed.
    device::testing::TempFolder folder;
    Database db = Database::open(folder.path() / "statistics.db", Database::Access::ReadWrite);
};

TEST_F(LampSettingsTest, UnsetSettingsAreTheDefaults)
{
    const LampSettings settings = lamp_settings(db);
    EXPECT_EQ(settings.rated_hours, 1000.0);
    EXPECT_EQ(settings.warning_hours, 900.0);
    EXPECT_TRUE(settings.problems.empty());
}

TEST_F(LampSettingsTest, WrittenSettingsReadBackAsDecimalText)
{
    set_lamp_settings(db, 2000, 1750.5);
    const LampSettings settings = lamp_settings(db);
    EXPECT_EQ(settings.rated_hours, 2000.0);
    EXPECT_EQ(settings.warning_hours, 1750.5);
    EXPECT_TRUE(settings.problems.empty());

    Statement query = db.prepare("SELECT value FROM settings WHERE name = 'lamp_warning_hours'");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.text(0), "1750.5");
}

TEST_F(LampSettingsTest, BadTextFallsBackToTheDefaultAndSaysWhich)
{
    struct Case {
        const char* rated;
        const char* warning;
        double expected_rated;
        double expected_warning;
        const char* named;  // the setting the problem names
    };
    // Each case has one unusable value, and the other must survive unchanged. For 500 / 600 both
    // texts parse, but the warning is cut to the rated 500; the default of 900 would again lie
    // past the rated life.
    const Case cases[] = {
        {"abc", "800", 1000, 800, "rated_lamp_hours"},  {"1500", "-5", 1500, 900, "lamp_warning_hours"},
        {"0", "100", 1000, 100, "rated_lamp_hours"},    {"1200 h", "100", 1000, 100, "rated_lamp_hours"},
        {"inf", "100", 1000, 100, "rated_lamp_hours"},  {"", "100", 1000, 100, "rated_lamp_hours"},
        {"500", "600", 500, 500, "lamp_warning_hours"},  // warning past the rated life
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rated) + " / " + c.warning);
        store("rated_lamp_hours", c.rated);
        store("lamp_warning_hours", c.warning);
        const LampSettings settings = lamp_settings(db);
        EXPECT_EQ(settings.rated_hours, c.expected_rated);
        EXPECT_EQ(settings.warning_hours, c.expected_warning);
        // Stops the test here when there is no problem, because problems[0] is read next.
        ASSERT_EQ(settings.problems.size(), 1u);
        EXPECT_NE(settings.problems[0].find(c.named), std::string::npos) << settings.problems[0];
    }
}

TEST_F(LampSettingsTest, WriterRefusesUnusableHoursAndKeepsWhatWasThere)
{
    // Differs from the defaults of 1000 and 900, so a refused write that reset the rows would
    // show.
    set_lamp_settings(db, 1200, 1000);
    EXPECT_THROW(set_lamp_settings(db, 0, 0), std::invalid_argument);
    EXPECT_THROW(set_lamp_settings(db, 1000, 1001), std::invalid_argument);
    EXPECT_THROW(set_lamp_settings(db, -1, -2), std::invalid_argument);
    const LampSettings settings = lamp_settings(db);
    EXPECT_EQ(settings.rated_hours, 1200.0);
    EXPECT_EQ(settings.warning_hours, 1000.0);
}

TEST(HoursText, ParsesPlainDecimalsOnly)
{
    EXPECT_EQ(parse_hours("1000"), 1000.0);
    EXPECT_EQ(parse_hours("850.25"), 850.25);
    // The standard strtod would accept this, "nan" and the leading space below; parse_hours must
    // refuse all three.
    EXPECT_EQ(parse_hours("1e3"), std::nullopt);
    EXPECT_EQ(parse_hours("nan"), std::nullopt);
    EXPECT_EQ(parse_hours(" 12"), std::nullopt);
    EXPECT_EQ(hours_text(1000.0), "1000");
    EXPECT_EQ(hours_text(0.5), "0.5");
}

}  // namespace
}  // namespace velmora::stats
