#pragma once
// Reads a widget tree the way a screen reader does, through QAccessible,
// and finds the controls that the keyboard reaches but a screen reader
// cannot name.

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace velmora::app::testing {

// A control as an assistive technology reads it.
struct AccessibleControl {
    QString path;  // object names from the root down, "Form1/ClientArea/GroupBox3/Edit4"
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QWidget* widget = nullptr;

    QString roleName() const;
    // "GroupBox3/Edit4 (EditableText) "Slide 4 sound track"", for test messages.
    QString describe() const;
};

// Every control under `root` (root included) that takes the keyboard's
// focus and is visible within `root`'s window, in the accessible tree's order.
std::vector<AccessibleControl> focusable_controls(QWidget* root);

// The focusable controls of `root` a screen reader would read without a
// name of their own: no name at all, a name of dots only ("...", "…"), the
// title of a group box they stand in (what Qt falls back on for a control
// without a label), or one of `genericNames`.
std::vector<AccessibleControl> unnamed_controls(QWidget* root, const QStringList& genericNames = {});

// unnamed_controls() as one line per control, empty when all have names.
QString describe_unnamed_controls(QWidget* root, const QStringList& genericNames = {});

}  // namespace velmora::app::testing
