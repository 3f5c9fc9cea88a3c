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
    // The texts of the labels it is labelled by (its buddy labels), which a
    // screen reader reads with it; group boxes are left out.
    QStringList labels;
    QWidget* widget = nullptr;

    QString roleName() const;
    // "GroupBox3/Edit4 (EditableText) "Slide 4 sound track"", for test messages.
    QString describe() const;
};

// Every control under `root` (root included) that takes the keyboard's
// focus and is visible within `root`'s window, in the accessible tree's order.
std::vector<AccessibleControl> focusable_controls(QWidget* root);

// The focusable controls of `root` a screen reader would read without a
// name of their own: neither their name nor a label says more than nothing
// at all, dots only ("...", "…"), the title of a group box they stand in
// (what Qt falls back on for a control without a label) or one of
// `genericNames`. A drop-down list's name counts only when it was given one:
// on Linux Qt reports its current item as its name, and its label apart.
std::vector<AccessibleControl> unnamed_controls(QWidget* root, const QStringList& genericNames = {});

// unnamed_controls() as one line per control, empty when all have names.
QString describe_unnamed_controls(QWidget* root, const QStringList& genericNames = {});

}  // namespace velmora::app::testing
