#include "console/tests/console_fixture.h"
#include "form/help_commands.h"
#include "form/help_settings.h"

namespace velmora::testing {
namespace {

class HelpMenu : public ConsoleTest {
protected:
    HelpMenu() { start(); }
    void choose(const std::string& item)
    {
        post([item](console::Console& c) { c.click(item); });
    }
};

TEST(AboutMessage, IsFourLinesJoinedByCrLfEachBeginningWithABlank)
{
    EXPECT_EQ(form::about_message(), std::string(" author ") + form::aboutAuthor +
                                         "\r\n June 2014\r\n version 1.0 \r\n" + " contact: " + form::aboutContact);
}

TEST(HelpSettings, TheDefaultsOpenTheManualsThatShipWithTheProgram)
{
    EXPECT_STREQ(form::manualAddress, "user-manual.html");
    EXPECT_STREQ(form::downloadAddress, "user-manual.html#updating");
    EXPECT_STREQ(form::manualAddressDutch, "user-manual-nl.html");
    EXPECT_STREQ(form::downloadAddressDutch, "user-manual-nl.html#updating");
}

TEST(HelpSettings, TheManualIsChosenByTheInterfaceLanguage)
{
    const struct {
        int displayLanguage;
        const char* manual;
        const char* download;
    } cases[] = {
        {0, form::manualAddress, form::downloadAddress},  // the design texts
        {1, form::manualAddress, form::downloadAddress},
        {2, form::manualAddressDutch, form::downloadAddressDutch},
        {3, form::manualAddress, form::downloadAddress},  // a hand-edited file's stray value
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(form::manual_address(c.displayLanguage), c.manual) << c.displayLanguage;
        EXPECT_STREQ(form::download_address(c.displayLanguage), c.download) << c.displayLanguage;
    }
}

TEST_F(HelpMenu, HelpAndUpdateOpenTheirAddressesAndChangeNothing)
{
    const form::FormModel before = console.form;
    choose("MenuItem5");
    choose("MenuItem6");
    EXPECT_EQ(view.openedAddresses, (std::vector<std::string>{form::manualAddress, form::downloadAddress}));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(console.form, before);
}

TEST_F(HelpMenu, HelpAndUpdateOpenTheManualOfTheLanguageInUse)
{
    choose("MenuItem9");  // "Nederlands"
    choose("MenuItem5");
    choose("MenuItem6");
    choose("MenuItem8");  // "English"
    choose("MenuItem5");
    choose("MenuItem6");
    EXPECT_EQ(view.openedAddresses, (std::vector<std::string>{form::manualAddressDutch, form::downloadAddressDutch,
                                                              form::manualAddress, form::downloadAddress}));
}

TEST_F(HelpMenu, AboutShowsTheSameMessageInBothLanguages)
{
    choose("MenuItem7");
    choose("MenuItem9");
    EXPECT_EQ(console.form.at("MenuItem7").text, "Versie");
    choose("MenuItem7");
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0], form::about_message());
    EXPECT_EQ(view.messages[1], form::about_message());
}

TEST_F(HelpMenu, TheShowGoesOnMeanwhile)
{
    choose("Button2");
    const Micros before = clock.now();
    choose("MenuItem7");
    choose("MenuItem5");
    run(Millis(1000));
    EXPECT_TRUE(console.Timer1.enabled());
    EXPECT_EQ(console.form.at("Label19").text, "Show running!");
    EXPECT_GE(elapsedMs(before), 1000);
}

}  // namespace
}  // namespace velmora::testing
