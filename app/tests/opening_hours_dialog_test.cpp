// Settings > "Opening hours…": the dialog loads the [schedule] section of
// velmora-exhibit.ini, checks what is typed with the schedule's parser,
// saves on OK with the rest of the file kept, speaks English and Dutch, and
// names every field; the window's menu item and read-out.

#include "app/main_window.h"
#include "app/opening_hours_dialog.h"
#include "config/exhibit_file.h"
#include "core/tests/portable_test_support.h"
#include "form/interface_languages.h"
#include "schedule/holiday_calendar.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>

#include <fstream>
#include <set>
#include <sstream>

namespace velmora::app::testing {
namespace {

namespace fs = std::filesystem;
using schedule::TextLanguage;
using ::testing::HasSubstr;

constexpr const char* kFile = "; hall 2\n"
                              "[pjlink]\n"
                              "enabled = yes\n"
                              "password = s3cret\n"
                              "\n"
                              "[schedule]\n"
                              "monday = closed\n"
                              "tuesday = 10:00-17:00\n"
                              "wednesday = 10:00-17:00\n"
                              "thursday = 10:00-13:00, 14:00-21:00\n"
                              "friday = 10:00-17:00\n"
                              "saturday = 11:00-18:00\n"
                              "sunday = 11:00-18:00\n"
                              "2026-12-25 = closed\n"
                              "2026-12-31 = 10:00-15:00\n"
                              "close_grace = 15\n";

class OpeningHoursDialogTest : public ::testing::Test {
protected:
    ~OpeningHoursDialogTest() override { fs::remove_all(folder); }

    void write(const std::string& text) { std::ofstream(folder / config::kExhibitFileName, std::ios::binary) << text; }
    std::string contents() const
    {
        std::ifstream in(folder / config::kExhibitFileName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    template <typename W>
    static W* child(const QWidget& parent, const char* name)
    {
        auto* found = parent.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QLineEdit* hours(const QWidget& dialog, int day)
    {
        return dialog.findChild<QLineEdit*>(QStringLiteral("Hours%1").arg(day));
    }
    static QCheckBox* closed(const QWidget& dialog, int day)
    {
        return dialog.findChild<QCheckBox*>(QStringLiteral("Closed%1").arg(day));
    }
    static QPushButton* ok(const QWidget& dialog) { return child<QPushButton>(dialog, "Ok"); }

    fs::path folder = velmora::testing::make_temp_folder("velmora-hours-dialog");
};

TEST_F(OpeningHoursDialogTest, LoadsTheWeekTheDatesAndTheGrace)
{
    write(kFile);
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    EXPECT_TRUE(closed(dialog, 0)->isChecked());
    EXPECT_FALSE(hours(dialog, 0)->isEnabled()) << "a closed day takes no hours";
    EXPECT_FALSE(closed(dialog, 1)->isChecked());
    EXPECT_EQ(hours(dialog, 1)->text(), "10:00-17:00");
    EXPECT_EQ(hours(dialog, 3)->text(), "10:00-13:00, 14:00-21:00");
    EXPECT_EQ(hours(dialog, 6)->text(), "11:00-18:00");
    auto* list = child<QListWidget>(dialog, "Exceptions");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "2026-12-25, Friday: closed");
    EXPECT_EQ(list->item(1)->text(), "2026-12-31, Thursday: 10:00-15:00");
    EXPECT_EQ(child<QSpinBox>(dialog, "CloseGrace")->value(), 15);
    EXPECT_EQ(dialog.problem(), "");
    EXPECT_EQ(dialog.loadMessages(), "");
    EXPECT_TRUE(ok(dialog)->isEnabled());
}

TEST_F(OpeningHoursDialogTest, WithoutAScheduleEveryDayAsksForItsHours)
{
    OpeningHoursDialog dialog(folder, TextLanguage::English);  // no file at all
    for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(hours(dialog, day)->text(), "");
        EXPECT_FALSE(closed(dialog, day)->isChecked()) << "no day is closed by surprise";
    }
    EXPECT_THAT(dialog.problem().toStdString(), HasSubstr("Monday: no hours"));
    EXPECT_FALSE(ok(dialog)->isEnabled());
    EXPECT_EQ(child<QSpinBox>(dialog, "CloseGrace")->value(), 10);
}

TEST_F(OpeningHoursDialogTest, AWrongFieldNamesItselfAndBlocksOk)
{
    write(kFile);
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    struct Case {
        int day;
        const char* typed;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {3, "14:00-13:00", "Thursday: \"14:00-13:00\" ends before it starts"},
        {1, "10-17", "Tuesday: \"10\" is not a time (HH:MM)"},
        {6, "10:00-13:00, 12:00-18:00", "Sunday: 10:00-13:00 and 12:00-18:00 overlap"},
        {2, "", "Wednesday: no hours: give \"closed\" or intervals such as 10:00-17:00"},
    };
    for (const Case& c : cases) {
        const QString before = hours(dialog, c.day)->text();
        hours(dialog, c.day)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog.problem(), QString::fromUtf8(c.problem));
        EXPECT_FALSE(ok(dialog)->isEnabled()) << c.typed;
        EXPECT_FALSE(dialog.typedHours());
        dialog.accept();  // Enter on a refused OK
        EXPECT_EQ(contents(), kFile) << "nothing is saved";
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        hours(dialog, c.day)->setText(before);
        EXPECT_EQ(dialog.problem(), "");
        EXPECT_TRUE(ok(dialog)->isEnabled());
    }
    hours(dialog, 3)->setText(QStringLiteral("nonsense"));
    closed(dialog, 3)->setChecked(true);
    EXPECT_EQ(dialog.problem(), "") << "a closed day's words do not count";
}

TEST_F(OpeningHoursDialogTest, OkSavesTheSectionKeepsTheRestAndCallsBack)
{
    write(kFile);
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    int saved = 0;
    dialog.setSavedCallback([&] { ++saved; });
    dialog.show();
    closed(dialog, 0)->setChecked(false);
    hours(dialog, 0)->setText(QStringLiteral("12:00-16:00"));
    closed(dialog, 6)->setChecked(true);
    child<QSpinBox>(dialog, "CloseGrace")->setValue(20);
    QTest::mouseClick(ok(dialog), Qt::LeftButton);

    EXPECT_EQ(saved, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(contents(), "; hall 2\n[pjlink]\nenabled = yes\npassword = s3cret\n\n[schedule]\n"
                          "monday = 12:00-16:00\ntuesday = 10:00-17:00\nwednesday = 10:00-17:00\n"
                          "thursday = 10:00-13:00, 14:00-21:00\nfriday = 10:00-17:00\nsaturday = 11:00-18:00\n"
                          "sunday = closed\n2026-12-25 = closed\n2026-12-31 = 10:00-15:00\nclose_grace = 20\n");
}

TEST_F(OpeningHoursDialogTest, TheHolidaysCalendarIsNamedAndItsLineKept)
{
    if (!schedule::holiday_calendars_supported())
        GTEST_SKIP() << "this build reads no iCalendar files";
    std::ofstream(folder / "closed-days.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:20270101\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
    write("[schedule]\ntuesday = 10:00-17:00\nholidays = closed-days.ics\n");
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    dialog.show();
    auto* note = child<QLabel>(dialog, "HolidaysCalendar");
    EXPECT_TRUE(note->isVisible());
    EXPECT_THAT(note->text().toStdString(), HasSubstr("every day of the calendar closed-days.ics"));
    closed(dialog, 4)->setChecked(false);
    hours(dialog, 4)->setText(QStringLiteral("10:00-17:00"));
    QTest::mouseClick(ok(dialog), Qt::LeftButton);
    EXPECT_THAT(contents(), HasSubstr("friday = 10:00-17:00\nsaturday = closed\nsunday = closed\n"
                                      "holidays = closed-days.ics\nclose_grace = 10\n"));

    write(kFile);
    OpeningHoursDialog without(folder, TextLanguage::English);
    without.show();
    EXPECT_FALSE(child<QLabel>(without, "HolidaysCalendar")->isVisible());
}

TEST_F(OpeningHoursDialogTest, AFailedSaveShowsWhyAndKeepsWhatWasTyped)
{
    fs::create_directory(folder / config::kExhibitFileName);  // a folder where the file belongs
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    int saved = 0;
    dialog.setSavedCallback([&] { ++saved; });
    dialog.show();
    for (int day = 0; day < 7; ++day)
        hours(dialog, day)->setText(QStringLiteral("10:00-17:00"));
    dialog.accept();
    EXPECT_THAT(dialog.problem().toStdString(), HasSubstr("Not saved: velmora-exhibit.ini: "));
    EXPECT_THAT(dialog.problem().toStdString(), HasSubstr("the opening hours were not saved"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(hours(dialog, 4)->text(), "10:00-17:00");
    EXPECT_TRUE(ok(dialog)->isEnabled()) << "the operator may try again";
}

TEST_F(OpeningHoursDialogTest, ASectionWithErrorsShowsItsMessagesAndStartsFromItsGoodLines)
{
    write("[schedule]\nmonday = closed\ntuesday = 10:00-17:00\nthursday = 14:00-13:00\n2026-02-30 = closed\n");
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    const std::string messages = dialog.loadMessages().toStdString();
    EXPECT_THAT(messages, HasSubstr("has errors"));
    EXPECT_THAT(messages, HasSubstr("line 4: [schedule] thursday: \"14:00-13:00\" ends before it starts"));
    EXPECT_THAT(messages, HasSubstr("line 5: [schedule] 2026-02-30: no such date"));
    EXPECT_TRUE(closed(dialog, 0)->isChecked());
    EXPECT_EQ(hours(dialog, 1)->text(), "10:00-17:00");
    EXPECT_FALSE(closed(dialog, 3)->isChecked());
    EXPECT_EQ(hours(dialog, 3)->text(), "14:00-13:00") << "the wrong words, to be put right";
    EXPECT_EQ(dialog.problem(), "Thursday: \"14:00-13:00\" ends before it starts");
    EXPECT_TRUE(closed(dialog, 2)->isChecked()) << "a day the section does not name is closed";
}

TEST_F(OpeningHoursDialogTest, DatesAreAddedReplacedAndRemoved)
{
    write(kFile);
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    dialog.show();
    auto* list = child<QListWidget>(dialog, "Exceptions");
    auto* date = child<QDateEdit>(dialog, "ExceptionDate");
    auto* dayHours = child<QLineEdit>(dialog, "ExceptionHours");
    auto* add = child<QPushButton>(dialog, "AddException");

    date->setDate(QDate(2026, 12, 24));
    dayHours->setText(QStringLiteral("10:00-24:00"));
    add->click();
    EXPECT_EQ(dialog.problem(), "");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "2026-12-24, Thursday: 10:00-24:00");
    EXPECT_EQ(list->currentRow(), 0);

    dayHours->setText(QStringLiteral("16:00-12:00"));
    add->click();
    EXPECT_EQ(dialog.problem(), "2026-12-24: \"16:00-12:00\" ends before it starts");
    EXPECT_EQ(list->item(0)->text(), "2026-12-24, Thursday: 10:00-24:00") << "a wrong day is not added";

    // Enter in the hours adds the day, rather than pressing OK.
    list->setCurrentRow(2);
    EXPECT_EQ(date->date(), QDate(2026, 12, 31));
    EXPECT_EQ(dayHours->text(), "10:00-15:00");
    dayHours->setFocus();
    dayHours->setText(QStringLiteral("10:00-16:00"));
    QTest::keyClick(dayHours, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "2026-12-31, Thursday: 10:00-16:00") << "a date given again takes its new hours";

    list->setCurrentRow(1);
    EXPECT_TRUE(child<QCheckBox>(dialog, "ExceptionClosed")->isChecked());
    child<QPushButton>(dialog, "RemoveException")->click();
    ASSERT_EQ(list->count(), 2);
    const auto typed = dialog.typedHours();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->exceptions.count({2026, 12, 25}), 0u);
    EXPECT_EQ(typed->exceptions.at({2026, 12, 31}), (schedule::DayHours{{600, 960}}));
    EXPECT_EQ(typed->exceptions.at({2026, 12, 24}), (schedule::DayHours{{600, 1440}}));
}

TEST_F(OpeningHoursDialogTest, EnterInADaysHoursPressesOk)
{
    write(kFile);
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    dialog.show();
    hours(dialog, 1)->setFocus();
    hours(dialog, 1)->setText(QStringLiteral("14:00-13:00"));
    QTest::keyClick(hours(dialog, 1), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "a refused OK";
    hours(dialog, 1)->setText(QStringLiteral("09:00-12:00"));
    QTest::keyClick(hours(dialog, 1), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_THAT(contents(), HasSubstr("\ntuesday = 09:00-12:00\n"));
}

TEST_F(OpeningHoursDialogTest, EscapeLeavesTheFileAlone)
{
    write(kFile);
    OpeningHoursDialog dialog(folder, TextLanguage::English);
    dialog.show();
    hours(dialog, 1)->setText(QStringLiteral("09:00-12:00"));
    QTest::keyClick(hours(dialog, 1), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(contents(), kFile);
}

TEST_F(OpeningHoursDialogTest, SpeaksDutch)
{
    write(kFile);
    OpeningHoursDialog dialog(folder, TextLanguage::Dutch);
    EXPECT_EQ(dialog.windowTitle(), "Openingstijden");
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("&Maandag"));
    EXPECT_TRUE(labels.contains("Zo&ndag"));
    EXPECT_EQ(closed(dialog, 0)->text(), "Gesloten");
    EXPECT_EQ(closed(dialog, 0)->accessibleName(), "Maandag gesloten");
    EXPECT_EQ(child<QPushButton>(dialog, "AddException")->text(), "T&oevoegen");
    EXPECT_EQ(child<QListWidget>(dialog, "Exceptions")->item(0)->text(), "2026-12-25, Vrijdag: gesloten");
    hours(dialog, 3)->setText(QStringLiteral("14:00-13:00"));
    EXPECT_THAT(dialog.problem().toStdString(), ::testing::StartsWith("Donderdag: "));
}

TEST_F(OpeningHoursDialogTest, EveryInputIsNamedAndEveryMnemonicIsUnique)
{
    for (const TextLanguage language : {TextLanguage::English, TextLanguage::Dutch}) {
        OpeningHoursDialog dialog(folder, language);
        for (QWidget* input : dialog.findChildren<QWidget*>()) {
            const bool takesInput = qobject_cast<QLineEdit*>(input) || qobject_cast<QAbstractButton*>(input) ||
                                    qobject_cast<QAbstractSpinBox*>(input) || qobject_cast<QListWidget*>(input);
            // A spin box's own line edit is named by the spin box.
            if (!takesInput || qobject_cast<QAbstractSpinBox*>(input->parentWidget()))
                continue;
            auto* button = qobject_cast<QAbstractButton*>(input);
            const QString name =
                button && button->accessibleName().isEmpty() ? button->text() : input->accessibleName();
            EXPECT_FALSE(name.isEmpty()) << input->metaObject()->className() << " "
                                         << input->objectName().toStdString();
        }
        std::set<QChar> mnemonics;
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
                if (text.contains(QLatin1Char('&'))) {
                    EXPECT_NE(label->buddy(), nullptr) << text.toStdString();
                }
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            }
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= text.size())
                continue;
            EXPECT_TRUE(mnemonics.insert(text[amp + 1].toLower()).second) << text.toStdString();
        }
        EXPECT_EQ(mnemonics.size(), 13u);
    }
}

TEST_F(OpeningHoursDialogTest, TheWindowsMenuItemFollowsTheLanguageAndOpensTheDialog)
{
    write(kFile);
    MainWindow window;
    window.setExhibitFolder(folder);
    int saved = 0;
    window.setOnOpeningHoursSaved([&] { ++saved; });
    QAction* item = window.findChild<QAction*>(QStringLiteral("OpeningHours"));
    ASSERT_NE(item, nullptr);
    const QList<QAction*> settings = window.findChild<QMenu*>(QStringLiteral("Settings"))->actions();
    EXPECT_EQ(settings.back(), item) << "after the form's own items";
    EXPECT_EQ(item->text(), QString::fromUtf8("&Opening hours\u2026"));

    form::FormModel dutch;
    for (const form::TranslatedText& text : form::translated_texts())
        dutch.at(text.control).text = text.dutch;
    window.apply(dutch);
    EXPECT_EQ(window.interfaceLanguage(), TextLanguage::Dutch);
    EXPECT_EQ(item->text(), QString::fromUtf8("&Openingstijden\u2026"));

    item->trigger();
    auto* dialog = window.findChild<OpeningHoursDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Openingstijden");
    dialog->accept();
    EXPECT_EQ(saved, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<OpeningHoursDialog*>(), nullptr) << "closed dialogs do not pile up";
}

TEST_F(OpeningHoursDialogTest, TheReadOutShowsTheEnginesTextAndHidesWhenEmpty)
{
    MainWindow window;
    window.showCentred();
    auto* readout = window.findChild<QLabel*>(QStringLiteral("ScheduleReadout"));
    ASSERT_NE(readout, nullptr);
    EXPECT_FALSE(readout->isVisible());
    EXPECT_FALSE(readout->accessibleName().isEmpty());
    window.setScheduleReadout(QStringLiteral("Opens Tuesday 10:00"));
    EXPECT_TRUE(readout->isVisible());
    EXPECT_EQ(readout->text(), "Opens Tuesday 10:00");
    EXPECT_GE(readout->width(), readout->sizeHint().width()) << "the text fits whole";
    const QRect caption = window.control("Label19")->geometry();
    const QRect logo = window.control("Image22")->geometry();
    EXPECT_FALSE(readout->geometry().intersects(logo));
    EXPECT_GE(readout->geometry().left(), caption.right());
    window.setScheduleReadout(QString());
    EXPECT_FALSE(readout->isVisible());
    window.hide();
}

}  // namespace
}  // namespace velmora::app::testing
