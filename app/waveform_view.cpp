#include "app/waveform_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <iterator>

namespace velmora::app {

namespace {

constexpr int kMarkerGrip = 6;  // pixels either side of a marker that take it
constexpr int kNumberHeight = 16;
constexpr int kRulerHeight = 16;
constexpr int kRulerSpacing = 90;  // pixels between the ruler's times at least

QString ruler_text(double seconds, double step)
{
    const int minutes = int(seconds / 60);
    const double rest = seconds - minutes * 60;
    const int decimals = step < 1 ? 1 : 0;
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, decimals ? 4 : 2, 'f', decimals, QLatin1Char('0'));
}

}  // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(400, 140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaveformView::setPeaks(const waveform::Peaks* peaks)
{
    peaks_ = peaks;
    update();
}

void WaveformView::setView(double startSeconds, double spanSeconds)
{
    viewStart_ = startSeconds;
    viewSpan_ = spanSeconds > 0 ? spanSeconds : 1.0;
    update();
}

void WaveformView::setMarkers(const std::vector<double>& seconds, int selected)
{
    markers_ = seconds;
    selected_ = selected;
    update();
}

void WaveformView::setPlayPosition(std::optional<double> seconds)
{
    if (playPosition_ == seconds)
        return;
    playPosition_ = seconds;
    update();
}

void WaveformView::setPlaceholder(const QString& text)
{
    placeholder_ = text;
    update();
}

double WaveformView::secondsAt(int x) const
{
    return viewStart_ + viewSpan_ * double(x) / double(std::max(width(), 1));
}

int WaveformView::xOf(double seconds) const
{
    return int(std::lround((seconds - viewStart_) / viewSpan_ * width()));
}

int WaveformView::markerNear(int x) const
{
    int nearest = -1;
    int distance = kMarkerGrip + 1;
    for (int i = 0; i < int(markers_.size()); ++i) {
        const int d = std::abs(xOf(markers_[std::size_t(i)]) - x);
        // Of markers drawn on one another, the later one: it is the one
        // that can move right.
        if (d <= distance) {
            nearest = i;
            distance = d;
        }
    }
    return distance <= kMarkerGrip ? nearest : -1;
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area(0, kNumberHeight, width(), height() - kNumberHeight - kRulerHeight);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.fillRect(QRect(0, 0, width(), kNumberHeight), palette().color(QPalette::Window));
    if (!peaks_ || peaks_->frames == 0) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
    } else {
        paintWaveform(painter, area);
    }
    paintRuler(painter, QRect(0, area.bottom() + 1, width(), kRulerHeight));
    paintMarkers(painter, area);
    if (playPosition_) {
        painter.setPen(QPen(QColor(0x00, 0x90, 0x30), 2));
        const int x = xOf(*playPosition_);
        painter.drawLine(x, 0, x, height());
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void WaveformView::paintWaveform(QPainter& painter, const QRect& area) const
{
    const double middle = area.center().y();
    const double half = area.height() / 2.0 - 2;
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    painter.drawLine(0, int(middle), width(), int(middle));
    painter.setPen(QColor(0x2A, 0x5D, 0xA8));
    const double framesPerSecond = peaks_->sampleRate;
    for (int x = 0; x < width(); ++x) {
        const auto from = std::int64_t(std::floor(secondsAt(x) * framesPerSecond));
        const auto to = std::int64_t(std::floor(secondsAt(x + 1) * framesPerSecond));
        if (to <= 0 || from >= peaks_->frames)
            continue;
        const waveform::PeakColumn column = peaks_->span(from, std::max(to, from + 1));
        const int top = int(std::lround(middle - column.high / 127.0 * half));
        const int bottom = int(std::lround(middle - column.low / 127.0 * half));
        painter.drawLine(x, top, x, bottom);
    }
}

void WaveformView::paintRuler(QPainter& painter, const QRect& strip) const
{
    painter.fillRect(strip, palette().color(QPalette::Window));
    // The smallest of these steps that leaves room for its times.
    static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800};
    const double pixelsPerSecond = width() / viewSpan_;
    double step = kSteps[std::size(kSteps) - 1];
    for (double candidate : kSteps)
        if (candidate * pixelsPerSecond >= kRulerSpacing) {
            step = candidate;
            break;
        }
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::WindowText));
    for (double at = std::ceil(viewStart_ / step) * step; at <= viewStart_ + viewSpan_; at += step) {
        const int x = xOf(at);
        painter.drawLine(x, strip.top(), x, strip.top() + 4);
        painter.drawText(QRect(x + 3, strip.top(), kRulerSpacing, strip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         ruler_text(at, step));
    }
}

void WaveformView::paintMarkers(QPainter& painter, const QRect& area) const
{
    QFont small = font();
    small.setPixelSize(11);
    small.setBold(true);
    painter.setFont(small);
    for (int i = 0; i < int(markers_.size()); ++i) {
        const int x = xOf(markers_[std::size_t(i)]);
        if (x < -20 || x > width() + 20)
            continue;
        const bool selected = i == selected_;
        const QColor colour = selected ? QColor(0xC8, 0x10, 0x20) : QColor(0x60, 0x30, 0x90);
        painter.setPen(QPen(colour, selected ? 3 : 1));
        painter.drawLine(x, area.top(), x, area.bottom());
        const QString number = QString::number(i + 2);
        const QRect box(x - 11, 1, 22, kNumberHeight - 2);
        painter.fillRect(box, colour);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, number);
    }
}

void WaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    if (onPress)
        onPress(int(event->position().x()));
}

void WaveformView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_ && onDrag)
        onDrag(int(event->position().x()));
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (onRelease)
        onRelease();
}

}  // namespace velmora::app
