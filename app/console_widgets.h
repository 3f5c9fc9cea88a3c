#pragma once
// The few widgets of the console that Qt has no ready-made match for.

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace velmora::app {

// A picture that works as a button (the play pictures of the sound-track
// rows): a click of the left mouse button, Space, Enter or Return presses
// it. It looks like the bare picture, with a focus frame while it has the
// keyboard's focus.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QPixmap& picture, QWidget* parent);

    QSize sizeHint() const override { return picture_.deviceIndependentSize().toSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// Lets Enter and Return press `button` as Space does (a tool button or a
// picture button has Space alone).
void press_on_enter(QAbstractButton* button);

// One label whose lines stand at a fixed pitch, so that the row numbers of
// the sound-track group line up with the rows whatever the font's own line
// height is.
class PitchedLinesLabel : public QLabel {
public:
    PitchedLinesLabel(int pitch, QWidget* parent) : QLabel(parent), pitch_(pitch) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int pitch_;
};

// Drop-down lists whose items are all of one height.
class FixedHeightItemDelegate : public QStyledItemDelegate {
public:
    FixedHeightItemDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int height_;
};

// A green triangle pointing right, 17 x 22, on a transparent 22 x 22 picture.
QPixmap play_picture();
// The program's logo: a slide drum with a stereo slide in front of it.
QPixmap logo_picture(QSize size);

}  // namespace velmora::app
