#include "app/tests/accessibility_walk.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMetaEnum>
#include <QWidget>

namespace velmora::app::testing {

namespace {

QString object_path(const QWidget* widget, const QWidget* root)
{
    QStringList names;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        if (w == root)
            break;
    }
    return names.join(QLatin1Char('/'));
}

bool takes_focus(const QWidget* widget, const QWidget* root)
{
    // Visible within the root's window, whether or not that window is shown
    // (the tests mostly leave it hidden).
    const bool visible = widget == root ? !widget->isHidden() || !widget->isWindow() : widget->isVisibleTo(root);
    return widget->focusPolicy() != Qt::NoFocus && visible;
}

void walk(QAccessibleInterface* node, QWidget* root, std::vector<AccessibleControl>& found)
{
    if (!node || !node->isValid())
        return;
    if (auto* widget = qobject_cast<QWidget*>(node->object()); widget && takes_focus(widget, root)) {
        QStringList labels;
        for (const auto& [label, relation] : node->relations(QAccessible::Label))
            if (qobject_cast<QLabel*>(label->object()))
                labels.append(label->text(QAccessible::Name));
        found.push_back({object_path(widget, root), node->role(), node->text(QAccessible::Name),
                         node->text(QAccessible::Description), labels, widget});
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), root, found);
}

bool only_dots(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (c != QLatin1Char('.') && c != QChar(0x2026))
            return false;
    return true;
}

// A name the control was given: its accessible name, its own text (a
// button's), or the text of a label whose buddy it is.
bool has_own_name(const QWidget* widget)
{
    if (!widget->accessibleName().isEmpty())
        return true;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        return true;
    if (const QWidget* parent = widget->parentWidget())
        for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->buddy() == widget && !label->text().isEmpty())
                return true;
    return false;
}

// Qt names a control that has neither a name nor a label after the group
// box it stands in: every control of the group then reads the same.
bool is_enclosing_group_title(const QString& name, const QWidget* widget)
{
    if (!widget || has_own_name(widget))
        return false;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* group = qobject_cast<const QGroupBox*>(w)) {
            QString title = group->title();
            title.remove(QLatin1Char('&'));
            if (name == title.trimmed())
                return true;
        }
    }
    return false;
}

}  // namespace

QString AccessibleControl::roleName() const
{
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

QString AccessibleControl::describe() const
{
    QString text = QStringLiteral("%1 (%2) \"%3\"").arg(path, roleName(), name);
    if (!labels.isEmpty())
        text += QStringLiteral(" labelled \"%1\"").arg(labels.join(QStringLiteral("\", \"")));
    return text;
}

std::vector<AccessibleControl> focusable_controls(QWidget* root)
{
    std::vector<AccessibleControl> found;
    walk(QAccessible::queryAccessibleInterface(root), root, found);
    return found;
}

std::vector<AccessibleControl> unnamed_controls(QWidget* root, const QStringList& genericNames)
{
    std::vector<AccessibleControl> unnamed;
    const auto says_something = [&](const QString& text, const QWidget* widget) {
        const QString name = text.trimmed();
        return !name.isEmpty() && !only_dots(name) && !is_enclosing_group_title(name, widget) &&
               !genericNames.contains(name);
    };
    for (const AccessibleControl& control : focusable_controls(root)) {
        const bool listShowingItsItem =
            control.role == QAccessible::ComboBox && control.widget->accessibleName().isEmpty();
        bool named = !listShowingItsItem && says_something(control.name, control.widget);
        for (const QString& label : control.labels)
            named = named || says_something(label, nullptr);
        if (!named)
            unnamed.push_back(control);
    }
    return unnamed;
}

QString describe_unnamed_controls(QWidget* root, const QStringList& genericNames)
{
    QStringList lines;
    for (const AccessibleControl& control : unnamed_controls(root, genericNames))
        lines.append(control.describe());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace velmora::app::testing
