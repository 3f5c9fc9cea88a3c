// What a screen reader reads of the windows: the walk through QAccessible
// itself, and every focusable control of the console and its dialogs named.

#include "app/tests/accessibility_walk.h"

#include "app/console_widgets.h"
#include "app/main_window.h"
#include "app/tests/window_test_support.h"
#include "app/viewer_widget.h"
#include "core/tests/portable_test_support.h"
#include "form/interface_languages.h"
#ifdef VELMORA_OPENING_HOURS_DIALOG
#include "app/opening_hours_dialog.h"
#endif

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace velmora::app::testing {
namespace {

QStringList paths(const std::vector<AccessibleControl>& controls)
{
    QStringList found;
    for (const AccessibleControl& control : controls)
        found.append(control.path);
    return found;
}

template <typename W>
W* add(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A small window with one control of each case the walk tells apart.
class AccessibilityWalkTest : public ::testing::Test {
protected:
    AccessibilityWalkTest()
    {
        root.setObjectName(QStringLiteral("Root"));
        auto* group = add<QGroupBox>(&root, "Group");
        group->setTitle(QStringLiteral("&Sound"));
        add<QLineEdit>(group, "Bare");  // reads as the group's title
        add<QLineEdit>(group, "Named")->setAccessibleName(QStringLiteral("Slide 1 sound track"));
        auto* labelled = add<QLineEdit>(group, "Labelled");
        add<QLabel>(group, "Label")->setText(QStringLiteral("Track length"));
        group->findChild<QLabel*>(QStringLiteral("Label"))->setBuddy(labelled);
        add<QToolButton>(group, "Dots")->setText(QStringLiteral("..."));
        add<QToolButton>(group, "Ellipsis")->setText(QString(QChar(0x2026)));
        add<QPushButton>(group, "Generic")->setText(QStringLiteral("Action"));
        add<QPushButton>(&root, "Texted")->setText(QStringLiteral("Start show"));
        add<QCheckBox>(&root, "Empty");
        add<QComboBox>(&root, "List")->addItem(QStringLiteral("Mode A"));  // its item is no name
        auto* labelledList = add<QComboBox>(&root, "LabelledList");
        labelledList->addItem(QStringLiteral("Mode A"));
        add<QLabel>(&root, "ListLabel")->setText(QStringLiteral("Presentation mode"));
        root.findChild<QLabel*>(QStringLiteral("ListLabel"))->setBuddy(labelledList);
        auto* hidden = add<QLineEdit>(&root, "Hidden");
        hidden->hide();
        auto* unfocusable = add<QToolButton>(&root, "Unfocusable");
        unfocusable->setFocusPolicy(Qt::NoFocus);
        add<QLabel>(&root, "Picture");  // no focus either
    }

    QWidget root;
};

TEST_F(AccessibilityWalkTest, ListsTheVisibleFocusableControlsWithTheirAccessibleNames)
{
    const std::vector<AccessibleControl> controls = focusable_controls(&root);
    EXPECT_EQ(paths(controls), QStringList({"Root/Group/Bare", "Root/Group/Named", "Root/Group/Labelled",
                                            "Root/Group/Dots", "Root/Group/Ellipsis", "Root/Group/Generic",
                                            "Root/Texted", "Root/Empty", "Root/List", "Root/LabelledList"}));
    const auto named = [&](const char* path) {
        return std::find_if(controls.begin(), controls.end(),
                            [&](const AccessibleControl& c) { return c.path == QLatin1String(path); });
    };
    EXPECT_EQ(named("Root/Group/Named")->name, "Slide 1 sound track");
    EXPECT_EQ(named("Root/Group/Named")->role, QAccessible::EditableText);
    EXPECT_EQ(named("Root/Group/Labelled")->name, "Track length") << "the buddy label names it";
    EXPECT_EQ(named("Root/Group/Labelled")->labels, QStringList{"Track length"});
    EXPECT_EQ(named("Root/LabelledList")->labels, QStringList{"Presentation mode"});
    EXPECT_EQ(named("Root/LabelledList")->role, QAccessible::ComboBox);
    EXPECT_TRUE(named("Root/Group/Bare")->labels.isEmpty()) << "a group's title is no label";
    EXPECT_EQ(named("Root/Group/Bare")->name, "Sound") << "Qt's fallback: the group's title";
    EXPECT_EQ(named("Root/Texted")->role, QAccessible::Button);
    EXPECT_EQ(named("Root/Texted")->describe(), "Root/Texted (Button) \"Start show\"");
}

TEST_F(AccessibilityWalkTest, FindsTheControlsWithoutANameOfTheirOwn)
{
    EXPECT_EQ(paths(unnamed_controls(&root)),
              QStringList({"Root/Group/Bare", "Root/Group/Dots", "Root/Group/Ellipsis", "Root/Empty", "Root/List"}));
    EXPECT_EQ(paths(unnamed_controls(&root, {QStringLiteral("Action")})),
              QStringList({"Root/Group/Bare", "Root/Group/Dots", "Root/Group/Ellipsis", "Root/Group/Generic",
                           "Root/Empty", "Root/List"}));
    EXPECT_EQ(describe_unnamed_controls(&root).count(QLatin1Char('\n')), 4);
}

TEST_F(AccessibilityWalkTest, AWindowWhoseControlsAllHaveNamesHasNoneToReport)
{
    QWidget window;
    add<QPushButton>(&window, "Ok")->setText(QStringLiteral("OK"));
    add<QLineEdit>(&window, "Hours")->setAccessibleName(QStringLiteral("Monday hours"));
    EXPECT_TRUE(unnamed_controls(&window).empty());
    EXPECT_EQ(describe_unnamed_controls(&window), QString());
}

// The console's three sets of texts: the design texts (before any language
// is applied), the English set and the Dutch set.
enum class Texts { Design, English, Dutch };

const char* texts_name(Texts texts)
{
    return texts == Texts::Design ? "design texts" : texts == Texts::English ? "English" : "Dutch";
}

form::FormModel form_in(Texts texts)
{
    form::FormModel form;
    if (texts != Texts::Design)
        for (const form::TranslatedText& text : form::translated_texts())
            form.at(text.control).text = texts == Texts::English ? text.english : text.dutch;
    return form;
}

constexpr Texts kAllTexts[] = {Texts::Design, Texts::English, Texts::Dutch};

class ConsoleAccessibilityTest : public ::testing::Test {
protected:
    ConsoleAccessibilityTest() { window.setActions(&actions); }

    QWidget* control(const std::string& name) { return window.control(name); }
    AccessibleControl read(const std::string& name)
    {
        for (const AccessibleControl& c : focusable_controls(&window))
            if (c.widget == control(name))
                return c;
        ADD_FAILURE() << name << " is not a focusable control";
        return {};
    }
    // The next control that Tab brings the focus to.
    QWidget* nextTabStop(QWidget* from)
    {
        for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window) && w->isEnabled())
                return w;
        return nullptr;
    }

    MainWindow window;
    RecordingActions actions;
};

TEST_F(ConsoleAccessibilityTest, EveryFocusableControlHasANameInEachSetOfTexts)
{
    for (const Texts texts : kAllTexts) {
        SCOPED_TRACE(texts_name(texts));
        window.apply(form_in(texts));
        EXPECT_EQ(describe_unnamed_controls(&window).toStdString(), "");
        // All 21 rows, their choose buttons and play pictures among them.
        EXPECT_GE(focusable_controls(&window).size(), std::size_t(3 * form::kTrackRows + 20));
    }
}

TEST_F(ConsoleAccessibilityTest, LabelsNameTheirControlsWithTheTextTheyShow)
{
    const std::pair<const char*, const char*> labelled[] = {
        {"Label12", "Edit23"},    {"Label20", "Edit26"},    {"Label13", "Edit22"},   {"Label16", "Edit25"},
        {"Label14", "Edit24"},    {"Label1", "ComboBox1"},  {"Label2", "ComboBox2"}, {"Label3", "ComboBox3"},
        {"Label4", "ComboBox4"},  {"Label5", "ComboBox5"},  {"Label6", "ComboBox6"}, {"Label18", "ComboBox9"},
        {"Label15", "CheckBox1"}, {"Label10", "ComboBox8"},
    };
    for (const Texts texts : kAllTexts) {
        SCOPED_TRACE(texts_name(texts));
        window.apply(form_in(texts));
        for (const auto& [label, named] : labelled) {
            auto* shown = qobject_cast<QLabel*>(control(label));
            EXPECT_EQ(shown->buddy(), control(named)) << label;
            EXPECT_EQ(read(named).name.trimmed(), shown->text().trimmed()) << named;
        }
        EXPECT_EQ(read("Edit22").description, shown_text(control("Label11")));
        EXPECT_EQ(read("Edit25").description, shown_text(control("Label17")));
        EXPECT_EQ(read("Button9").description, shown_text(control("Label21")));
    }
    // The texts themselves stay as the sets give them.
    EXPECT_EQ(shown_text(control("Label12")), "Huidige dia");
    EXPECT_EQ(shown_text(control("Label3")), "LPT poort");
}

TEST_F(ConsoleAccessibilityTest, TheSoundTrackRowsAreNamedBySlideInTheInterfaceLanguage)
{
    struct Case {
        Texts texts;
        const char* track;
        const char* choose;
        const char* play;
    };
    const Case cases[] = {
        {Texts::Design, "Slide 7 sound track", "Choose audio file for slide 7", "Play slide 7"},
        {Texts::Dutch, "Geluidsspoor dia 7", "Audiobestand kiezen voor dia 7", "Dia 7 afspelen"},
        {Texts::English, "Slide 7 sound track", "Choose audio file for slide 7", "Play slide 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(texts_name(c.texts));
        window.apply(form_in(c.texts));
        EXPECT_EQ(read("Edit7").name, c.track);
        EXPECT_EQ(read("Edit7").role, QAccessible::EditableText);
        EXPECT_EQ(read("SpeedButton7").name, c.choose);
        EXPECT_EQ(read("SpeedButton7").role, QAccessible::Button);
        EXPECT_EQ(read("Image7").name, c.play);
        EXPECT_EQ(read("Image7").role, QAccessible::Button);
    }
    EXPECT_EQ(read("Edit21").name, "Slide 21 sound track");
    EXPECT_EQ(shown_text(control("SpeedButton21")), "...") << "the button's own text stays";
}

TEST_F(ConsoleAccessibilityTest, TabGoesAlongEachRowFromTheFieldToItsButtonAndItsPicture)
{
    EXPECT_EQ(nextTabStop(control("Button7")), control("Edit1"));
    for (int row = 1; row <= form::kTrackRows; ++row) {
        const std::string n = std::to_string(row);
        SCOPED_TRACE(n);
        EXPECT_EQ(nextTabStop(control("Edit" + n)), control("SpeedButton" + n));
        EXPECT_EQ(nextTabStop(control("SpeedButton" + n)), control("Image" + n));
        if (row < form::kTrackRows) {
            EXPECT_EQ(nextTabStop(control("Image" + n)), control("Edit" + std::to_string(row + 1)));
        }
    }
    // A click leaves the focus where it was.
    EXPECT_EQ(control("SpeedButton3")->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(control("Image3")->focusPolicy(), Qt::TabFocus);
}

TEST_F(ConsoleAccessibilityTest, SpaceEnterAndReturnPressTheChooseButtonsAndThePlayPictures)
{
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(control("SpeedButton4"), key);
        QTest::keyClick(control("Image5"), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    // Enter with a modifier is not a press.
    QTest::keyClick(control("Image5"), Qt::Key_Return, Qt::ControlModifier);
    const std::vector<std::string> expected = {"click SpeedButton4", "click Image5",       "click SpeedButton4",
                                               "click Image5",       "click SpeedButton4", "click Image5"};
    EXPECT_EQ(actions.reports, expected);
}

TEST_F(ConsoleAccessibilityTest, APlayPictureLooksTheSameAsBeforeUnlessItHasTheFocus)
{
    window.apply(form_in(Texts::English));
    QWidget* picture = control("Image2");
    // The picture as a label showed it, in the same place.
    QLabel label(picture->parentWidget());
    label.setPixmap(play_picture());
    label.setAlignment(Qt::AlignCenter);
    label.setGeometry(picture->geometry());
    const auto image = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(image(picture), image(&label));
    control("GroupBox3")->setEnabled(false);
    EXPECT_EQ(image(picture), image(&label)) << "greyed alike";
}

TEST(ViewerWindowAccessibilityTest, EveryFocusableControlOfTheSimulatedViewersWindowHasAName)
{
    QTemporaryDir folder;
    VirtualClock clock{Micros(5'000'000)};
    device::SimulatedViewer viewer{folder.filePath("viewer.state").toStdString(), clock};
    ViewerWidget window{viewer};
    EXPECT_EQ(describe_unnamed_controls(&window).toStdString(), "");
    EXPECT_GE(focusable_controls(&window).size(), std::size_t(5)) << "the five hand buttons";
}

TEST_F(ConsoleAccessibilityTest, TheFocusShowsOnTheChooseButtonsAndThePlayPicturesWhenTabbedTo)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char* name : {"SpeedButton3", "Image3"}) {
        SCOPED_TRACE(name);
        QWidget* shown = control(name);
        control("Edit1")->setFocus(Qt::TabFocusReason);
        const QImage before = shown->grab().toImage();
        window.setAttribute(Qt::WA_KeyboardFocusChange);  // as after Tab
        shown->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(shown->hasFocus());
        EXPECT_NE(shown->grab().toImage(), before);
    }
}

#ifdef VELMORA_OPENING_HOURS_DIALOG
TEST(OpeningHoursAccessibilityTest, EveryFocusableControlOfTheDialogHasAName)
{
    const std::filesystem::path folder = velmora::testing::make_temp_folder("velmora-hours-a11y");
    for (const schedule::TextLanguage language : {schedule::TextLanguage::English, schedule::TextLanguage::Dutch}) {
        OpeningHoursDialog dialog(folder, language);
        EXPECT_EQ(describe_unnamed_controls(&dialog).toStdString(), "");
        EXPECT_GT(focusable_controls(&dialog).size(), std::size_t(14)) << "the week's fields among them";
    }
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace velmora::app::testing
