// What a screen reader reads of the windows: the walk through QAccessible
// itself, and every focusable control of the console and its dialogs named.

#include "app/tests/accessibility_walk.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_EQ(paths(controls),
              QStringList({"Root/Group/Bare", "Root/Group/Named", "Root/Group/Labelled", "Root/Group/Dots",
                           "Root/Group/Ellipsis", "Root/Group/Generic", "Root/Texted", "Root/Empty"}));
    const auto named = [&](const char* path) {
        return std::find_if(controls.begin(), controls.end(),
                            [&](const AccessibleControl& c) { return c.path == QLatin1String(path); });
    };
    EXPECT_EQ(named("Root/Group/Named")->name, "Slide 1 sound track");
    EXPECT_EQ(named("Root/Group/Named")->role, QAccessible::EditableText);
    EXPECT_EQ(named("Root/Group/Labelled")->name, "Track length") << "the buddy label names it";
    EXPECT_EQ(named("Root/Group/Bare")->name, "Sound") << "Qt's fallback: the group's title";
    EXPECT_EQ(named("Root/Texted")->role, QAccessible::Button);
    EXPECT_EQ(named("Root/Texted")->describe(), "Root/Texted (Button) \"Start show\"");
}

TEST_F(AccessibilityWalkTest, FindsTheControlsWithoutANameOfTheirOwn)
{
    EXPECT_EQ(paths(unnamed_controls(&root)),
              QStringList({"Root/Group/Bare", "Root/Group/Dots", "Root/Group/Ellipsis", "Root/Empty"}));
    EXPECT_EQ(
        paths(unnamed_controls(&root, {QStringLiteral("Action")})),
        QStringList({"Root/Group/Bare", "Root/Group/Dots", "Root/Group/Ellipsis", "Root/Group/Generic", "Root/Empty"}));
    EXPECT_EQ(describe_unnamed_controls(&root).count(QLatin1Char('\n')), 3);
}

TEST_F(AccessibilityWalkTest, AWindowWhoseControlsAllHaveNamesHasNoneToReport)
{
    QWidget window;
    add<QPushButton>(&window, "Ok")->setText(QStringLiteral("OK"));
    add<QLineEdit>(&window, "Hours")->setAccessibleName(QStringLiteral("Monday hours"));
    EXPECT_TRUE(unnamed_controls(&window).empty());
    EXPECT_EQ(describe_unnamed_controls(&window), QString());
}

}  // namespace
}  // namespace velmora::app::testing
