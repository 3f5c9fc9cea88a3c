// The console window on its own: its controls, its layout, how it shows a
// form and what it reports of the operator's actions.

#include "app/console_widgets.h"
#include "app/main_window.h"
#include "app/tests/window_test_support.h"
#include "form/interface_languages.h"

#include <QAction>
#include <QCheckBox>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace velmora::app::testing {
namespace {

using form::ControlKind;

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() { window.setActions(&actions); }

    template <typename W = QWidget>
    W* widget(const std::string& name)
    {
        auto* found = qobject_cast<W*>(window.control(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    form::FormModel design;
    MainWindow window;
    RecordingActions actions;
};

bool has_widget_class(const QWidget* widget, ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label:
        return qobject_cast<const QLabel*>(widget);
    case ControlKind::Image:
        // The logo is a picture; the play pictures work as buttons.
        return widget->objectName() == "Image22" ? qobject_cast<const QLabel*>(widget) != nullptr
                                                 : qobject_cast<const PictureButton*>(widget) != nullptr;
    case ControlKind::Button:
        return qobject_cast<const QPushButton*>(widget);
    case ControlKind::SpeedButton:
        return qobject_cast<const QToolButton*>(widget);
    case ControlKind::Edit:
        return qobject_cast<const QLineEdit*>(widget);
    case ControlKind::ComboBox:
        return qobject_cast<const QComboBox*>(widget);
    case ControlKind::CheckBox:
        return qobject_cast<const QCheckBox*>(widget);
    case ControlKind::ScrollBar:
        return qobject_cast<const QScrollBar*>(widget);
    case ControlKind::GroupBox:
        return qobject_cast<const QGroupBox*>(widget);
    case ControlKind::MenuItem:
        return false;
    }
    return false;
}

TEST_F(MainWindowTest, EveryControlOfTheFormIsAWidgetOfItsKindNamedAfterItInsideItsGroup)
{
    for (const auto& [name, state] : design.controls) {
        SCOPED_TRACE(name);
        if (state.kind == ControlKind::MenuItem) {
            ASSERT_NE(window.findChild<QAction*>(QString::fromStdString(name)), nullptr);
            continue;
        }
        QWidget* w = window.findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(has_widget_class(w, state.kind));
        const std::string parent = state.parent.empty() ? "ClientArea" : state.parent;
        EXPECT_EQ(w->parentWidget()->objectName().toStdString(), parent);
    }
}

TEST_F(MainWindowTest, EveryControlLiesWithinTheVisibleClientArea)
{
    // The two lower group boxes reach below the client area by design; what
    // they hold must still be visible whole.
    const QRect client(0, 0, MainWindow::kClientWidth, MainWindow::kClientHeight);
    for (const auto& [name, state] : design.controls) {
        if (state.kind == ControlKind::MenuItem || state.kind == ControlKind::GroupBox)
            continue;
        QWidget* w = window.control(name);
        ASSERT_NE(w, nullptr) << name;
        const QRect inClient(w->mapTo(window.centralWidget(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(client.contains(inClient)) << name << " at " << inClient.x() << "," << inClient.y() << " "
                                               << inClient.width() << "x" << inClient.height();
        if (!state.parent.empty()) {
            EXPECT_TRUE(QRect(QPoint(0, 0), w->parentWidget()->size()).contains(w->geometry())) << name;
        }
    }
}

TEST_F(MainWindowTest, ClientAreaIsFixedAtItsDesignSizeBelowTheMenuBar)
{
    window.showCentred();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.centralWidget()->size(), QSize(732, 611));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_GE(window.centralWidget()->y(), window.menuBar()->height());
    window.hide();
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheProgramsEventLoopOnceTheEngineHasCaughtUp)
{
    window.showCentred();
    QTimer::singleShot(20, &window, [this] {
        window.close();
        EXPECT_TRUE(window.isVisible()) << "the engine is still in a handler";
        actions.catchUp();
    });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });  // never hang the suite
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(actions.reports, std::vector<std::string>{});
}

TEST_F(MainWindowTest, ClosingAgainWhileTheEngineIsBusyEndsItsHandlerAtOnce)
{
    window.showCentred();
    QTimer::singleShot(20, &window, [this] {
        window.close();
        window.close();
        EXPECT_EQ(actions.reports, std::vector<std::string>{"endNow"});
        actions.catchUp();
    });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });  // never hang the suite
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, GroupsAndSizedControlsStandWhereTheDesignPutsThem)
{
    const std::vector<std::pair<std::string, QRect>> rects = {
        {"GroupBox1", {7, 56, 312, 216}},
        {"GroupBox2", {7, 288, 312, 336}},
        {"GroupBox3", {319, 56, 408, 568}},
    };
    for (const auto& [name, rect] : rects)
        EXPECT_EQ(widget(name)->geometry(), rect) << name;
    EXPECT_EQ(widget("Image22")->size(), QSize(50, 40));
    EXPECT_GT(widget("Image22")->x(), 600) << "the logo stands at the top right";
    EXPECT_EQ(widget("Button8")->width(), 96);
    EXPECT_EQ(widget("Edit24")->width(), 187);
    for (int row = 1; row <= form::kTrackRows; ++row) {
        const std::string n = std::to_string(row);
        EXPECT_EQ(widget("Edit" + n)->width(), 306);
        EXPECT_EQ(widget("Image" + n)->size(), QSize(22, 22));
        EXPECT_EQ(widget("Edit" + n)->y() - widget("Edit1")->y(), (row - 1) * 24) << "row pitch";
        EXPECT_EQ(widget("SpeedButton" + n)->y(), widget("Edit" + n)->y());
        EXPECT_EQ(widget("Image" + n)->y(), widget("Edit" + n)->y());
    }
}

TEST_F(MainWindowTest, ShowsTheDesignTexts)
{
    const std::vector<std::pair<std::string, QString>> texts = {
        {"Label19", "Show stopped"},
        {"GroupBox1", "Action"},
        {"GroupBox2", "Configuration"},
        {"GroupBox3", "Sound track configuration"},
        {"Button2", "Start show"},
        {"Button8", "Return to zero"},
        {"Label20", QString::fromUtf8("Language N\u00ba")},
        {"Label3", "LPT port "},
        {"Label5", "Slide change inteval in seconds"},
        {"Label6", "Number of languages?"},
        {"Label15", "Run show at startup"},
        {"Label21", "Record time stamps, mode C"},
        {"Button9", "Change slide"},
        {"Label9", "Slide \nnumber"},
        {"Label10", "Language button:"},
        {"Button7", "Stop"},
        {"SpeedButton21", "..."},
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(shown_text(widget(name)), text) << name;

    const std::vector<std::pair<std::string, QString>> menu = {
        {"Settings", "Settings"},  {"MenuItem3", "Save config"}, {"MenuItem1", "Load default"},
        {"MenuItem2", "Language"}, {"MenuItem8", "English"},     {"MenuItem9", "Nederlands"},
        {"MenuItem4", "Help"},     {"MenuItem5", "Help"},        {"MenuItem6", "Update"},
        {"MenuItem7", "About"},
    };
    for (const auto& [name, text] : menu) {
        ASSERT_NE(window.menuItem(name), nullptr) << name;
        EXPECT_EQ(window.menuItem(name)->text(), text) << name;
    }
    EXPECT_EQ(window.windowTitle(), "Velmora 3D slide viewer control");
}

TEST_F(MainWindowTest, MenusHoldTheirItemsInOrder)
{
    const QList<QAction*> top = window.menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    const std::vector<std::vector<QString>> expected = {
#ifdef VELMORA_OPENING_HOURS_DIALOG
        // The window's own item after the form's, set apart.
        {"MenuItem3", "MenuItem1", "", "OpeningHours"},
#else
        {"MenuItem3", "MenuItem1"},
#endif
        {"MenuItem8", "MenuItem9"},
        {"MenuItem5", "MenuItem6", "MenuItem7"}};
    const QStringList topNames = {"Settings", "MenuItem2", "MenuItem4"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top[i]->objectName(), topNames[i]);
        std::vector<QString> names;
        for (QAction* item : top[i]->menu()->actions())
            names.push_back(item->objectName());
        EXPECT_EQ(names, expected[std::size_t(i)]);
    }
}

TEST_F(MainWindowTest, ReadOutsAreForDisplayAndTheTrackRowsTakeTyping)
{
    for (const char* name : {"Edit22", "Edit23", "Edit24", "Edit25", "Edit26"})
        EXPECT_TRUE(widget<QLineEdit>(name)->isReadOnly()) << name;
    for (int row = 1; row <= form::kTrackRows; ++row)
        EXPECT_FALSE(widget<QLineEdit>("Edit" + std::to_string(row))->isReadOnly()) << row;
    for (QLineEdit* edit : window.findChildren<QLineEdit*>())
        EXPECT_TRUE(edit->placeholderText().isEmpty()) << edit->objectName().toStdString();
    for (QComboBox* list : window.findChildren<QComboBox*>())
        EXPECT_FALSE(list->isEditable()) << list->objectName().toStdString();
}

TEST_F(MainWindowTest, ListsHoldTheirItemsAndShowFifteenPixelRows)
{
    auto* lpt = widget<QComboBox>("ComboBox3");
    ASSERT_EQ(lpt->count(), 4);
    EXPECT_EQ(lpt->itemText(2), "$0378 (LPT1)");
    EXPECT_FALSE(lpt->isEnabled());
    auto* slides = widget<QComboBox>("ComboBox2");
    ASSERT_EQ(slides->count(), 22);
    EXPECT_EQ(slides->itemText(0), "");
    EXPECT_EQ(slides->itemText(21), "21");
    QStyleOptionViewItem option;
    option.initFrom(slides);
    EXPECT_EQ(slides->itemDelegate()->sizeHint(option, slides->model()->index(3, 0)).height(), 15);
}

TEST_F(MainWindowTest, OperatorActionsAreReportedByControlName)
{
    widget<QPushButton>("Button3")->click();
    QTest::mouseClick(widget("SpeedButton4"), Qt::LeftButton);
    QTest::mouseClick(widget("Image5"), Qt::LeftButton);
    window.menuItem("MenuItem3")->trigger();

    auto* mode = widget<QComboBox>("ComboBox4");
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);  // from no selection to the empty item 0
    QTest::keyClick(mode, Qt::Key_Down);

    QTest::mouseClick(widget("CheckBox1"), Qt::LeftButton);
    QTest::keyClicks(widget("Edit7"), "ab");

    const std::vector<std::string> expected = {
        "click Button3",
        "click SpeedButton4",
        "click Image5",
        "click MenuItem3",
        "select ComboBox4 0",
        "select ComboBox4 1",
        "setChecked CheckBox1 true",
        "typeText Edit7 'a'",
        "typeText Edit7 'ab'",
    };
    EXPECT_EQ(actions.reports, expected);
}

// What the engine sends back of a field the operator is typing into (its
// own copy, possibly changed) leaves the caret and the selection where they
// were; a field nobody types into shows the start of its text.
TEST_F(MainWindowTest, AFieldBeingTypedIntoKeepsCaretAndSelectionWhenItsTextComesBack)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* edit = widget<QLineEdit>("Edit3");
    edit->setFocus();
    QTest::keyClicks(edit, "abcdef");
    actions.catchUp();

    struct Case {
        const char* name;
        std::function<void()> place;
        QString comingBack;
        int caret;
        QString selected;
    };
    const std::vector<Case> cases = {
        {"caret in the middle", [&] { edit->setCursorPosition(2); }, "abcdefg", 2, ""},
        {"selection, caret at its end", [&] { edit->setSelection(1, 3); }, "abcdefg", 4, "bcd"},
        {"selection, caret at its start", [&] { edit->setSelection(4, -3); }, "abcdefg", 1, "bcd"},
        {"text shorter than the caret", [&] { edit->setCursorPosition(6); }, "abc", 3, ""},
        {"selection cut by the new text", [&] { edit->setSelection(1, 4); }, "abc", 3, "bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setText("abcdef");
        c.place();
        form::FormModel form;
        form.at("Edit3").text = c.comingBack.toStdString();
        window.apply(form);
        EXPECT_EQ(edit->text(), c.comingBack);
        EXPECT_EQ(edit->cursorPosition(), c.caret);
        EXPECT_EQ(edit->selectedText(), c.selected);
    }

    auto* other = widget<QLineEdit>("Edit4");
    other->setCursorPosition(0);
    form::FormModel form;
    form.at("Edit4").text = "a rather long file name that does not fit the box.mp3";
    window.apply(form);
    EXPECT_EQ(other->cursorPosition(), 0) << "a long path shows its beginning";
}

// "Handled" must mean handled: the window asks after the action, not before.
TEST_F(MainWindowTest, TheEngineIsAskedToConfirmAnActionAfterItIsReported)
{
    QTest::keyClicks(widget("Edit3"), "a");
    ASSERT_EQ(actions.reports.size(), 1u);
    ASSERT_EQ(actions.handled.size(), 1u);
    EXPECT_EQ(actions.reportsBeforeHandled.front(), 1u);
}

TEST_F(MainWindowTest, DisabledControlsReportNothing)
{
    form::FormModel form;
    form.at("Button3").enabled = false;
    form.at("GroupBox3").enabled = false;
    window.apply(form);
    widget<QPushButton>("Button3")->click();
    QTest::mouseClick(widget("Image5"), Qt::LeftButton);
    QTest::mouseClick(widget("SpeedButton5"), Qt::LeftButton);
    EXPECT_TRUE(actions.reports.empty());
    EXPECT_FALSE(widget("Edit5")->isEnabled()) << "a disabled group disables what it holds";
}

TEST_F(MainWindowTest, ApplyingAFormShowsEveryKindOfStateAndReportsNothing)
{
    form::FormModel form;
    form.caption = "Error";
    form.at("Label19").text = "Show running!";
    form.at("Label19").color = form::kColorLime;
    form.at("Edit23").text = "7";
    form.at("Edit24").text = "a rather long file name that does not fit the box.mp3";
    form.at("Edit5").text = "intro.wav";
    form.at("ComboBox4").itemIndex = 3;
    form.at("ComboBox8").items = {"", "1", "2"};
    form.at("ComboBox8").itemIndex = 2;
    form.at("CheckBox1").checked = true;
    form.at("ScrollBar1").max = 180;
    form.at("ScrollBar1").position = 42;
    form.at("Button1").enabled = false;
    form.at("GroupBox2").enabled = false;
    form.at("MenuItem7").text = "Versie";
    form.at("Settings").text = "Instellingen";
    window.apply(form);

    EXPECT_EQ(window.windowTitle(), "Error");
    auto* status = widget<QLabel>("Label19");
    EXPECT_EQ(status->text(), "Show running!");
    EXPECT_TRUE(status->autoFillBackground());
    EXPECT_EQ(status->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(shown_text(widget("Edit23")), "7");
    EXPECT_EQ(widget<QLineEdit>("Edit24")->cursorPosition(), 0) << "a long name shows its beginning";
    EXPECT_EQ(shown_text(widget("Edit5")), "intro.wav");
    EXPECT_EQ(shown_text(widget("ComboBox4")), "Mode C");
    EXPECT_EQ(widget<QComboBox>("ComboBox8")->count(), 3);
    EXPECT_EQ(shown_text(widget("ComboBox8")), "2");
    EXPECT_TRUE(widget<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_EQ(widget<QScrollBar>("ScrollBar1")->maximum(), 180);
    EXPECT_EQ(widget<QScrollBar>("ScrollBar1")->value(), 42);
    EXPECT_FALSE(widget("Button1")->isEnabled());
    EXPECT_FALSE(widget("ComboBox5")->isEnabled());
    EXPECT_TRUE(widget("Button2")->isEnabled());
    EXPECT_EQ(window.menuItem("MenuItem7")->text(), "Versie");
    EXPECT_EQ(window.findChild<QMenu*>("Settings")->title(), "Instellingen");

    form.at("Label19").text = "Show stopped";
    form.at("Label19").color = form::kColorNone;
    window.apply(form);
    EXPECT_FALSE(status->autoFillBackground());
    EXPECT_TRUE(actions.reports.empty());
}

TEST_F(MainWindowTest, TextsWithAmpersandsShowTheAmpersand)
{
    form::FormModel form;
    form.at("Button5").text = "Start & record";
    window.apply(form);
    EXPECT_EQ(widget<QPushButton>("Button5")->text(), "Start && record");
}

TEST_F(MainWindowTest, ASnapshotOlderThanTheOperatorsTypingDoesNotUndoIt)
{
    auto* edit = widget<QLineEdit>("Edit3");
    QTest::keyClicks(edit, "abc");
    form::FormModel stale;  // published before the engine saw the typing
    window.apply(stale);
    EXPECT_EQ(edit->text(), "abc");

    form::FormModel caughtUp;
    caughtUp.at("Edit3").text = "abc";
    window.apply(caughtUp);
    actions.catchUp();
    EXPECT_EQ(edit->text(), "abc");

    form::FormModel later;  // the engine refills the row
    later.at("Edit3").text = "other.wav";
    window.apply(later);
    EXPECT_EQ(edit->text(), "other.wav");
}

TEST_F(MainWindowTest, AfterTheEngineCaughtUpAListShowsWhatTheEngineMadeOfTheChoice)
{
    form::FormModel form;
    form.at("ComboBox8").itemIndex = 2;
    window.apply(form);
    auto* list = widget<QComboBox>("ComboBox8");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);  // the empty item
    ASSERT_EQ(actions.reports, std::vector<std::string>{"select ComboBox8 0"});

    form.at("ComboBox8").itemIndex = 1;  // a list refuses its empty item
    window.apply(form);
    EXPECT_EQ(list->currentIndex(), 0) << "still the operator's choice until the engine has it";
    actions.catchUp();
    EXPECT_EQ(list->currentIndex(), 1);
}

}  // namespace
}  // namespace velmora::app::testing

namespace velmora::app::testing {
namespace {

// Every text of both language sets fits its control: nothing is cut off.
TEST_F(MainWindowTest, EveryTextOfBothLanguagesFitsItsControl)
{
#ifdef _WIN32
    // The window is laid out for Arial, which every Windows has; a Windows
    // without it (wine) draws with a wider stand-in, and the widths say
    // nothing about a real one.
    if (QFontInfo(window.font()).family() != QStringLiteral("Arial"))
        GTEST_SKIP() << "no Arial here; the text is drawn in " << QFontInfo(window.font()).family().toStdString();
#endif
    for (const bool dutch : {false, true}) {
        form::FormModel texts = design;
        for (const form::TranslatedText& text : form::translated_texts())
            texts.at(text.control).text = dutch ? text.dutch : text.english;
        window.apply(texts);
        for (const form::TranslatedText& text : form::translated_texts()) {
            const std::string name(text.control.view());
            QWidget* shown = window.control(name);
            if (!shown)
                continue;  // a menu item: the menu sizes itself
            const QFontMetrics metrics = shown->fontMetrics();
            const QString value = shown_text(shown);
            if (auto* label = qobject_cast<QLabel*>(shown); label && label->wordWrap()) {
                const QRect needed = metrics.boundingRect(label->contentsRect(), Qt::TextWordWrap, value);
                EXPECT_LE(needed.height(), label->contentsRect().height()) << name << (dutch ? " Dutch" : " English");
                continue;
            }
            if (auto* button = qobject_cast<QPushButton*>(shown)) {
                // The style's room for the text, inside the button's frame.
                QStyleOptionButton option;
                option.initFrom(button);
                const int room =
                    button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
                EXPECT_LE(metrics.horizontalAdvance(value), room) << name << (dutch ? " Dutch" : " English");
                continue;
            }
            if (auto* group = qobject_cast<QGroupBox*>(shown)) {
                EXPECT_LE(metrics.horizontalAdvance(value), group->width()) << name;
                continue;
            }
            EXPECT_LE(shown->sizeHint().width(), shown->width()) << name << (dutch ? " Dutch" : " English");
        }
    }
}

}  // namespace
}  // namespace velmora::app::testing
