/*
 * Turns a table of presentations by hour and language into a PNG image held in a string. chart_png
 * leads: it finds the busiest hour, derives the grid step and the top of the scale from it, asks
 * chart_layout which hours to show, then paints titles, axes, bars and legend on one image and
 * encodes it. The axes and the bars scale by the same layout and top value, which keeps bars and
 * grid lines in agreement. The drawing functions share the painter and set their own fonts and
 * pens. Qt's GUI has to exist before a font is used, so it is set up first.
 */
#include "stats/tool/chart.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace velmora::stats::tool {

namespace {

// Qt's GUI for as long as one chart is drawn, on the offscreen platform,
// unless the program runs one already.
class OffscreenGui {
public:
    OffscreenGui()
    {
        // Qt allows one application object at a time. One that exists already is used as it is,
        // and app_ stays empty, so nothing is shut down at the end.
        if (QGuiApplication::instance() != nullptr)
            return;
        // The platform is chosen while QGuiApplication is constructed, so the variable has to be
        // set before. It replaces any value in the environment and stays set afterwards.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }

private:
    // QGuiApplication keeps referring to argc and argv as long as it lives. They are therefore
    // members, declared before app_ so that they are destroyed after it.
    int argc_ = 1;
    char name_[13] = "viewer_stats";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// Pixels left free around the plot. With an image of 1200 by 720 the plot runs from x 90 to 940
// and from y 124 to 640.
constexpr int margin_left = 90;
constexpr int margin_right = 260;  // the legend
constexpr int margin_top = 124;
constexpr int margin_bottom = 80;
constexpr int minimum_hours = 8;

const char* const language_labels[] = {"No sound track", "Language 1", "Language 2", "Language 3", "Language 4"};

QColor colour_of(int language)
{
    return QColor::fromRgb(language_colour(language));
}

std::int64_t hour_total(const std::array<std::int64_t, 5>& languages)
{
    // The sum has the type of the starting value, so a plain 0 would add up in int.
    return std::accumulate(languages.begin(), languages.end(), std::int64_t{0});
}

// A step of 1, 2 or 5 times a power of ten that gives at most 6 grid lines.
std::int64_t grid_step(std::int64_t highest)
{
    // Candidates rise as 1, 2, 5, 10, 20 and so on, so the first that fits is the smallest. For
    // 37, steps 1, 2 and 5 reach 6, 12 and 30, too low; 10 reaches 60 and is returned.
    std::int64_t power = 1;
    while (true) {
        for (const std::int64_t factor : {1, 2, 5}) {
            if (highest <= factor * power * 6)
                return factor * power;
        }
        power *= 10;
    }
}

QFont font(int pixels, bool bold = false)
{
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPixelSize(pixels);
    chosen.setBold(bold);
    return chosen;
}

void draw_titles(QPainter& painter, const std::string& title, std::int64_t total)
{
    painter.setPen(Qt::black);
    painter.setFont(font(28, true));
    painter.drawText(QRect(margin_left, 18, chart_width - margin_left - 20, 36), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Presentations per hour of the day"));
    painter.setFont(font(18));
    painter.setPen(QColor(0x44, 0x44, 0x44));
    painter.drawText(QRect(margin_left, 56, chart_width - margin_left - 20, 28), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(title) + QStringLiteral("  ·  ") + QString::number(total) +
                         (total == 1 ? QStringLiteral(" presentation") : QStringLiteral(" presentations")));
}

// Horizontal grid lines with their numbers, and the axis titles.
void draw_axes(QPainter& painter, const ChartLayout& layout, std::int64_t top_value, std::int64_t step)
{
    const double height = layout.plot_bottom - layout.plot_top;
    painter.setFont(font(15));
    // top_value is a positive multiple of step, so the last line falls exactly on the plot's upper
    // edge. A highest hour of 7 gives step 2, top 8 and lines at 0, 2, 4, 6 and 8.
    for (std::int64_t value = 0; value <= top_value; value += step) {
        const double y = layout.plot_bottom - height * static_cast<double>(value) / static_cast<double>(top_value);
        painter.setPen(value == 0 ? QPen(Qt::black, 2) : QPen(QColor(0xdd, 0xdd, 0xdd), 1));
        painter.drawLine(QPointF(layout.plot_left, y), QPointF(layout.plot_right, y));
        painter.setPen(QColor(0x44, 0x44, 0x44));
        painter.drawText(QRectF(0, y - 10, layout.plot_left - 10, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value));
    }
    // "09:00" where there is room for it, "09" on a chart of the whole day.
    const bool room_for_minutes =
        painter.fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 8 < layout.slotWidth();
    for (int hour = layout.first_hour; hour <= layout.last_hour; ++hour) {
        const double x = layout.hourCenterX(hour);
        const QString label = QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
        painter.drawText(QRectF(x - 30, layout.plot_bottom + 6, 60, 22), Qt::AlignCenter,
                         room_for_minutes ? label + QStringLiteral(":00") : label);
    }
    painter.setFont(font(16));
    painter.drawText(QRect(layout.plot_left, layout.plot_bottom + 36, layout.plot_right - layout.plot_left, 26),
                     Qt::AlignCenter, QStringLiteral("Hour of the day (local time at the start)"));
    // The turned coordinates make the title read upwards beside the plot. Without the restore the
    // bars and the legend would be drawn turned too.
    painter.save();
    painter.translate(22, (layout.plot_top + layout.plot_bottom) / 2.0);
    painter.rotate(-90);
    painter.drawText(QRect(-200, -12, 400, 24), Qt::AlignCenter, QStringLiteral("Presentations started"));
    painter.restore();
}

void draw_bars(QPainter& painter, const ChartLayout& layout, const HourByLanguage& counts, std::int64_t top_value)
{
    const double height = layout.plot_bottom - layout.plot_top;
    const double bar_width = layout.slotWidth() * 0.7;
    painter.setFont(font(14, true));
    for (int hour = layout.first_hour; hour <= layout.last_hour; ++hour) {
        const auto& languages = counts[static_cast<std::size_t>(hour)];
        const double left = layout.hourCenterX(hour) - bar_width / 2;
        double bottom = layout.plot_bottom;
        std::int64_t stacked = 0;
        for (int language = 1; language <= 5; ++language) {
            const int index = language % 5;  // languages 1 to 4 from the bottom, no track on top
            // Tops come from the running sum, not from added heights, so the stack ends exactly at
            // the hour's total. With 2 of Language 1, 1 of Language 2 and a top value of 3, the
            // plot's 516 pixels put the tops at y 296 and 124.
            stacked += languages[static_cast<std::size_t>(index)];
            const double top =
                layout.plot_bottom - height * static_cast<double>(stacked) / static_cast<double>(top_value);
            if (top < bottom)
                painter.fillRect(QRectF(left, top, bar_width, bottom - top), colour_of(index));
            bottom = top;
        }
        // After the loop, bottom is the top of the whole stack, so the hour's total stands just
        // above it. An hour with nothing gets no number.
        if (stacked > 0) {
            painter.setPen(Qt::black);
            painter.drawText(QRectF(left - 20, bottom - 22, bar_width + 40, 20), Qt::AlignHCenter | Qt::AlignBottom,
                             QString::number(stacked));
        }
    }
}

void draw_legend(QPainter& painter, const ChartLayout& layout, const HourByLanguage& counts)
{
    const int left = layout.plot_right + 30;
    int top = layout.plot_top;
    painter.setFont(font(16));
    // Same order as the stacking in draw_bars. A language with a total of 0 keeps its entry.
    for (int language = 1; language <= 5; ++language) {
        const int index = language % 5;
        std::int64_t total = 0;
        for (const auto& hour : counts)
            total += hour[static_cast<std::size_t>(index)];
        painter.fillRect(QRect(left, top + 3, 20, 20), colour_of(index));
        painter.setPen(Qt::black);
        painter.drawText(QRect(left + 30, top, chart_width - left - 30, 26), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 (%2)").arg(QString::fromLatin1(language_labels[index])).arg(total));
        top += 34;
    }
}

}  // namespace

HourByLanguage started_by_hour_and_language(const std::vector<HourlyRow>& rows)
{
    // Starts at zero and adds up over the dates, so rows of different days with the same hour and
    // language share a cell. at() throws std::out_of_range for an hour or language outside the
    // table.
    HourByLanguage counts{};
    for (const HourlyRow& row : rows)
        counts.at(static_cast<std::size_t>(row.hour)).at(static_cast<std::size_t>(row.language)) += row.counts.started;
    return counts;
}

double ChartLayout::slotWidth() const
{
    return static_cast<double>(plot_right - plot_left) / (last_hour - first_hour + 1);
}

double ChartLayout::hourCenterX(int hour) const
{
    // The half puts the centre in the middle of the hour's slot. With hours 8 to 23 a slot is 850
    // / 16 = 53.125 pixels wide, and hour 9 is centred at 90 + 1.5 * 53.125, about 169.7.
    return plot_left + slotWidth() * (hour - first_hour + 0.5);
}

ChartLayout chart_layout(const HourByLanguage& counts)
{
    ChartLayout layout;
    layout.plot_left = margin_left;
    layout.plot_right = chart_width - margin_right;
    layout.plot_top = margin_top;
    layout.plot_bottom = chart_height - margin_bottom;
    int first = 24;
    int last = -1;
    for (int hour = 0; hour < 24; ++hour) {
        if (hour_total(counts[static_cast<std::size_t>(hour)]) > 0) {
            first = std::min(first, hour);
            last = std::max(last, hour);
        }
    }
    // No hour had a presentation: the layout keeps its default of 0 to 23.
    if (last < 0)
        return layout;
    first = std::max(0, first - 1);
    last = std::min(23, last + 1);
    // Grows by an hour at the end, then one at the start, as far as the day allows. Presentations
    // at 12 alone start from 11 to 13 and go through 10 to 14 and 9 to 15 to 9 to 16. The second
    // size check stops it from overshooting to nine hours.
    while (last - first + 1 < minimum_hours) {
        if (last < 23)
            ++last;
        if (last - first + 1 < minimum_hours && first > 0)
            --first;
    }
    layout.first_hour = first;
    layout.last_hour = last;
    return layout;
}

std::uint32_t language_colour(int language)
{
    // Colours told apart with every common colour-vision deficiency.
    constexpr std::uint32_t colours[] = {0x999999, 0x0072B2, 0xE69F00, 0x009E73, 0xCC79A7};
    // The language has to be 0 to 4, the indexes of this table.
    return colours[language];
}

std::string chart_png(const HourByLanguage& counts, const std::string& title)
{
    const OffscreenGui gui;
    QImage image(chart_width, chart_height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in a block of its own, so that it has finished with the image before
        // the image is encoded.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        std::int64_t highest = 0;
        std::int64_t total = 0;
        for (const auto& hour : counts) {
            highest = std::max(highest, hour_total(hour));
            total += hour_total(hour);
        }
        const std::int64_t step = grid_step(std::max<std::int64_t>(highest, 1));
        // Rounds up to a multiple of the step: 37 with step 10 gives 46 / 10 * 10 = 40. The
        // minimum of 1 keeps the scale from being zero, by which the drawing functions divide.
        const std::int64_t top_value = (std::max<std::int64_t>(highest, 1) + step - 1) / step * step;
        const ChartLayout layout = chart_layout(counts);
        draw_titles(painter, title, total);
        draw_axes(painter, layout, top_value, step);
        draw_bars(painter, layout, counts, top_value);
        draw_legend(painter, layout, counts);
        if (total == 0) {
            painter.setFont(font(22));
            painter.setPen(QColor(0x77, 0x77, 0x77));
            painter.drawText(QRect(layout.plot_left, layout.plot_top, layout.plot_right - layout.plot_left,
                                   layout.plot_bottom - layout.plot_top),
                             Qt::AlignCenter, QStringLiteral("No presentations in these days"));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("Qt could not encode the chart as PNG");
    return bytes.toStdString();
}

}  // namespace velmora::stats::tool
