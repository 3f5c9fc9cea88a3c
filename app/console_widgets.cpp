#include "app/console_widgets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QtMath>

namespace velmora::app {

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent) : QAbstractButton(parent), picture_(picture)
{
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    press_on_enter(this);
}

void PictureButton::paintEvent(QPaintEvent*)
{
    // Drawn as a label draws its picture, greyed when disabled, so that the
    // row looks as it always has.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const QPixmap shown = isEnabled() ? picture_ : style()->generatedIconPixmap(QIcon::Disabled, picture_, &option);
    style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, shown);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

namespace {

class PressOnEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
};

}  // namespace

void press_on_enter(QAbstractButton* button)
{
    button->installEventFilter(new PressOnEnter(button));
}

void PitchedLinesLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line(0, i * pitch_, width(), pitch_);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, lines[i]);
    }
}

QSize FixedHeightItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(height_);
    return size;
}

QPixmap play_picture()
{
    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // 17 wide and 22 high, centred across the picture's width.
    const qreal left = 2.5, right = left + 17, top = 0, bottom = 22;
    QPainterPath triangle;
    triangle.moveTo(left, top);
    triangle.lineTo(right, (top + bottom) / 2);
    triangle.lineTo(left, bottom);
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(0x1e, 0xb4, 0x1e));
    painter.setPen(QPen(QColor(0x0f, 0x6e, 0x0f), 1));
    painter.drawPath(triangle);
    return picture;
}

QPixmap logo_picture(QSize size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / 50.0, size.height() / 40.0);

    // The drum: a dark ring of slide positions.
    const QPointF centre(17, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x3a, 0x55));
    painter.drawEllipse(centre, 16, 16);
    painter.setBrush(QColor(0xe8, 0xec, 0xf2));
    for (int i = 0; i < 10; ++i) {
        const qreal angle = qDegreesToRadians(36.0 * i - 90);
        painter.drawEllipse(centre + QPointF(11.5 * qCos(angle), 11.5 * qSin(angle)), 2.3, 2.3);
    }
    painter.setBrush(QColor(0xff, 0xc8, 0x32));
    painter.drawEllipse(centre, 4, 4);

    // A stereo slide with its two pictures, red and cyan.
    painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
    painter.setPen(QPen(QColor(0x2b, 0x3a, 0x55), 1.2));
    painter.drawRoundedRect(QRectF(27, 12, 21, 16), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd8, 0x3a, 0x3a));
    painter.drawRect(QRectF(29.5, 16, 7, 8));
    painter.setBrush(QColor(0x2a, 0xa8, 0xc8));
    painter.drawRect(QRectF(38.5, 16, 7, 8));
    return picture;
}

}  // namespace velmora::app
