#pragma once
// The change-moment editor's picture of the sound track: the waveform of a
// stretch of it, the markers numbered by the slide they bring, and the play
// position. It draws what it is given and reports the mouse; the editor
// decides what a press or a drag does.

#include "waveform/peaks.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmora::app {

class WaveformView : public QWidget {
public:
    explicit WaveformView(QWidget* parent = nullptr);

    void setPeaks(const waveform::Peaks* peaks);
    // The stretch [start, start + span) seconds shown across the width.
    void setView(double startSeconds, double spanSeconds);
    double viewStart() const { return viewStart_; }
    double viewSpan() const { return viewSpan_; }
    // The marker at index i brings slide i + 2.
    void setMarkers(const std::vector<double>& seconds, int selected);
    void setPlayPosition(std::optional<double> seconds);
    // Shown in place of the waveform while there is none.
    void setPlaceholder(const QString& text);

    double secondsAt(int x) const;
    int xOf(double seconds) const;
    // The marker drawn within a few pixels of `x`, the nearest; -1 for none.
    int markerNear(int x) const;

    // The mouse: a press at x (on a marker or not), a drag to x, a release.
    std::function<void(int x)> onPress;
    std::function<void(int x)> onDrag;
    std::function<void()> onRelease;

    QSize sizeHint() const override { return {760, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintWaveform(class QPainter& painter, const QRect& area) const;
    void paintMarkers(class QPainter& painter, const QRect& area) const;
    // Times along the bottom edge, m:ss.
    void paintRuler(class QPainter& painter, const QRect& strip) const;

    const waveform::Peaks* peaks_ = nullptr;
    double viewStart_ = 0.0;
    double viewSpan_ = 1.0;
    std::vector<double> markers_;
    int selected_ = -1;
    std::optional<double> playPosition_;
    QString placeholder_;
    bool pressed_ = false;
};

}  // namespace velmora::app
