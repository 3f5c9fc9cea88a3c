/*
 * Draws the simulated viewer as a turning drum with text labels, and passes mouse presses on its
 * hand buttons to the viewer. A timer calls refresh(), which first renews the presses of buttons
 * still held and then reads the state and hands it to the labels and the drum. The drum keeps a
 * copy of that state and repaints when something it compares has changed. Exceptions from the
 * viewer end in one place, the unplugged display, and the next successful refresh replaces it.
 */
#include "app/viewer_widget.h"

#include "device/port_library.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace velmora::app {

using device::HandButton;

namespace {

const QColor kDrumColour(0x3b, 0x4a, 0x66);
const QColor kDrumRunningColour(0xd9, 0x7a, 0x1c);
const QColor kSlotColour(0xe8, 0xec, 0xf2);
const QColor kLitColour(0xff, 0xd2, 0x3c);
const QColor kGateColour(0x2a, 0x8c, 0xe0);

QString on_off(bool on, const char* onText, const char* offText)
{
    return QString::fromLatin1(on ? onText : offText);
}

}  // namespace

DrumView::DrumView(QWidget* parent) : QWidget(parent)
{
    // The drawing takes fixed margins off the radius, so a much smaller widget would leave no room
    // for the slots. At 200 pixels the drum radius is 92 and the slot radius 70.
    setMinimumSize(200, 200);
}

// Takes a state to draw; unlike QWidget::show() it does not make the widget visible.
void DrumView::show(const device::ViewerState& state)
{
    // Held buttons and the data register are left out, so a change in them alone neither repaints
    // nor updates state_. A further field used in paintEvent() has to be compared here too, or the
    // old picture would stay.
    const auto same = [](const device::ViewerState& a, const device::ViewerState& b) {
        return a.slides == b.slides && a.slide == b.slide && a.atZero == b.atZero && a.lamp == b.lamp &&
               a.motor == b.motor;
    };
    if (!same(state, state_)) {
        state_ = state;
        update();
    }
}

void DrumView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    const qreal drumRadius = side / 2 - 8;
    const qreal slotRadius = drumRadius - 22;
    // The unplugged display passes 0 slides; raising that to 1 avoids dividing by zero below.
    const int slides = qMax(1, state_.slides);
    // The factor makes a dot 40% as wide as the distance between neighbours along the circle, with
    // 13 pixels as the limit. At slot radius 70, 10 slides give 17.6, cut to 13, and 80 slides
    // give about 2.2.
    const qreal slotSize = qMin<qreal>(13, M_PI * slotRadius / slides * 0.8);

    // Position i stands at the top (the gate) when it is in the gate; the
    // drum turns clockwise as the slides advance.
    auto slotAngle = [&](int position) {
        // Qt's y axis points down, so -90 degrees is the top and larger angles lie clockwise. With
        // 10 slides and slide 3 in the gate, position 3 is at -90 and position 4 at -54, to the
        // right of the top.
        return qDegreesToRadians(-90.0 + 360.0 * (position - state_.slide) / slides);
    };
    auto slotCentre = [&](int position, qreal radius) {
        const qreal angle = slotAngle(position);
        return centre + QPointF(radius * qCos(angle), radius * qSin(angle));
    };

    painter.setPen(QPen(state_.motor ? kDrumRunningColour : kDrumColour.darker(130), 3));
    painter.setBrush(kDrumColour);
    painter.drawEllipse(centre, drumRadius, drumRadius);

    QFont numbers = font();
    // Small dots on a crowded drum would shrink the numbers too far, so they stop at 8 pixels.
    numbers.setPixelSize(qMax(8, int(slotSize)));
    painter.setFont(numbers);
    for (int position = 0; position < slides; ++position) {
        const bool inGate = position == state_.slide;
        painter.setPen(Qt::NoPen);
        painter.setBrush(inGate ? (state_.lamp ? kLitColour : kGateColour) : kSlotColour);
        painter.drawEllipse(slotCentre(position, slotRadius), slotSize / 2, slotSize / 2);
        painter.setPen(kSlotColour);
        // The numbers sit between the dots and the rim: at drum radius 92 they are centred at 83,
        // the dots at 70.
        const QPointF label = slotCentre(position, drumRadius - 9);
        painter.drawText(QRectF(label.x() - 10, label.y() - 8, 20, 16), Qt::AlignCenter,
                         position == 0 ? QStringLiteral("Z") : QString::number(position));
    }

    // The zero mark on the drum: a red bar inside position 0.
    painter.setPen(QPen(QColor(0xe0, 0x3c, 0x3c), 3, Qt::SolidLine, Qt::RoundCap));
    // Using position 0's own angle makes the bar turn with the drum. At slot radius 70 and dot
    // size 13 it runs from radius 57 in to 43.
    painter.drawLine(slotCentre(0, slotRadius - slotSize), slotCentre(0, slotRadius - slotSize - 14));

    // The gate: a fixed pointer above the drum.
    painter.setPen(Qt::NoPen);
    painter.setBrush(state_.lamp ? kLitColour : QColor(0x90, 0x90, 0x90));
    // The tip reaches 2 pixels into the drum, and the 8-pixel margin leaves room for the rest. In
    // a 200-pixel square the tip is at y 10 and the base at y 1.
    const QPointF tip = centre - QPointF(0, drumRadius - 2);
    const QPointF triangle[3] = {tip, tip + QPointF(-8, -9), tip + QPointF(8, -9)};
    painter.drawPolygon(triangle, 3);

    // The hub shows the lamp.
    painter.setBrush(state_.lamp ? kLitColour : QColor(0x55, 0x55, 0x55));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(centre, side / 10, side / 10);
}

// The child widgets and the timer have this widget as parent, so Qt deletes them with it.
ViewerWidget::ViewerWidget(device::SimulatedViewer& viewer, QWidget* parent)
    : QWidget(parent),
      viewer_(viewer),
      drum_(new DrumView(this)),
      lamp_(new QLabel(this)),
      motor_(new QLabel(this)),
      gate_(new QLabel(this)),
      drumSize_(new QLabel(this)),
      register_(new QLabel(this)),
      poll_(new QTimer(this))
{
    setObjectName(QStringLiteral("ViewerWidget"));
    lamp_->setObjectName(QStringLiteral("lamp"));
    motor_->setObjectName(QStringLiteral("motor"));
    gate_->setObjectName(QStringLiteral("gate"));
    drumSize_->setObjectName(QStringLiteral("drumSize"));
    register_->setObjectName(QStringLiteral("dataRegister"));

    auto* status = new QVBoxLayout;
    for (QLabel* label : {drumSize_, gate_, lamp_, motor_, register_})
        status->addWidget(label);
    status->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(drum_, 1);
    top->addLayout(status);

    // The index ties three things together: the caption, the HandButton value and the place in
    // buttons_. The captions must therefore keep the order of the enum.
    static const char* const names[5] = {"Next slide", "Language 1", "Language 2", "Language 3", "Language 4"};
    auto* hand = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        const auto button = HandButton(i);
        auto* push = new QPushButton(QString::fromLatin1(names[i]), this);
        push->setObjectName(QStringLiteral("handButton%1").arg(i));
        // Held as long as the mouse holds it, the way a visitor holds a button.
        connect(push, &QPushButton::pressed, this, [this, button] { holdButton(button); });
        // Qt also emits released() when the mouse is dragged off a pressed button, so that ends
        // the hold as well.
        connect(push, &QPushButton::released, this, [this, button] { letGo(button); });
        buttons_[std::size_t(i)] = push;
        hand->addWidget(push);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(hand);

    connect(poll_, &QTimer::timeout, this, [this] { refresh(); });
    poll_->start(kPollMs);
    // Fills the labels at once instead of leaving them empty until the first tick; the labels must
    // exist by now.
    refresh();
}

QPushButton* ViewerWidget::handButton(HandButton button) const
{
    // at() throws for a value outside the button range. The button still belongs to this widget.
    return buttons_.at(std::size_t(button));
}

void ViewerWidget::holdButton(HandButton button)
{
    // Set before the press, so that if the press fails, later polls still try it while the mouse
    // is down.
    holding_[std::size_t(button)] = true;
    pressOrShowUnplugged(button, kHoldMs);
}

void ViewerWidget::letGo(HandButton button)
{
    // Cleared first so that no later poll renews the press; a press of 0 ms then ends the hold at
    // once.
    holding_[std::size_t(button)] = false;
    pressOrShowUnplugged(button, 0);
}

// Called from button signals, where an exception must not escape into Qt. After a successful press
// the labels stay as they are until the next refresh.
void ViewerWidget::pressOrShowUnplugged(HandButton button, int ms)
{
    try {
        viewer_.press(button, ms);
    } catch (const std::exception& error) {
        showUnplugged(error.what());
    }
}

void ViewerWidget::refresh()
{
    // The state file may turn to garbage, become a folder or vanish at any
    // time: the viewer then looks unplugged until the file is good again.
    try {
        // Each press lasts kHoldMs, so a held button needs renewing before that runs out. Renewing
        // before reading lets the state shown include it, and a failure here skips the read and
        // goes to the unplugged display.
        for (std::size_t i = 0; i < holding_.size(); ++i) {
            if (holding_[i])
                viewer_.press(HandButton(i), kHoldMs);
        }
        showState(viewer_.state());
    } catch (const std::exception& error) {
        showUnplugged(error.what());
    }
}

void ViewerWidget::showUnplugged(const std::string& reason)
{
    device::ViewerState nothing;
    nothing.slides = 0;
    drum_->show(nothing);
    gate_->setText(QStringLiteral("Viewer unplugged"));
    // The reason borrows the drum size label; showState() sets all five labels, so nothing of this
    // remains after recovery.
    drumSize_->setText(QString::fromStdString(reason));
    lamp_->setText(QStringLiteral("Lamp: -"));
    motor_->setText(QStringLiteral("Motor: -"));
    register_->setText(QStringLiteral("Data register: -"));
}

void ViewerWidget::showState(const device::ViewerState& state)
{
    drum_->show(state);
    gate_->setText(state.atZero ? QStringLiteral("Zero position in the gate")
                                : QStringLiteral("Position %1 in the gate").arg(state.slide));
    drumSize_->setText(QStringLiteral("Drum of %1 positions").arg(state.slides));
    lamp_->setText(QStringLiteral("Lamp: ") + on_off(state.lamp, "on", "off"));
    motor_->setText(QStringLiteral("Motor: ") + on_off(state.motor, "running", "stopped"));
    // Two hex digits padded with a zero, so a register value of 2 reads 0x02. The cast makes arg()
    // format a number, not a character.
    register_->setText(QStringLiteral("Data register: 0x%1").arg(int(state.data), 2, 16, QLatin1Char('0')));
}

// "sim:/tmp/x.state" gives /tmp/x.state; a setting without a simulated viewer path gives the
// default one, so the window has a file to look at in either case.
std::string viewer_state_path_from_environment()
{
    return device::simulated_viewer_path(device::port_choice_from_environment());
}

}  // namespace velmora::app
