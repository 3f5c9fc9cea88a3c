#pragma once
// The simulated viewer as a person sees it: the drum with the position in
// the gate and the zero mark, the lamp and the motor, and the visitor's five
// hand buttons. It only looks at the viewer and presses its buttons; the
// data register belongs to the programs that drive the viewer.

#include "device/simulated_viewer.h"

#include <QWidget>

#include <array>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace velmora::app {

// The drum seen from the front.
class DrumView : public QWidget {
public:
    explicit DrumView(QWidget* parent = nullptr);
    void show(const device::ViewerState& state);
    QSize sizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    device::ViewerState state_;
};

class ViewerWidget : public QWidget {
public:
    static constexpr int kPollMs = 50;
    // A held button is pressed for this long and renewed at every poll, so a
    // window that vanishes while a button is down lets it go soon after.
    static constexpr int kHoldMs = 500;

    explicit ViewerWidget(device::SimulatedViewer& viewer, QWidget* parent = nullptr);

    // Reads the viewer's state and shows it (the timer does this every kPollMs).
    void refresh();

    QPushButton* handButton(device::HandButton button) const;

private:
    void holdButton(device::HandButton button);
    void letGo(device::HandButton button);
    void pressOrShowUnplugged(device::HandButton button, int ms);
    void showState(const device::ViewerState& state);
    void showUnplugged(const std::string& reason);

    device::SimulatedViewer& viewer_;
    DrumView* drum_;
    QLabel* lamp_;
    QLabel* motor_;
    QLabel* gate_;
    QLabel* drumSize_;
    QLabel* register_;
    std::array<QPushButton*, 5> buttons_{};
    std::array<bool, 5> holding_{};
    QTimer* poll_;
};

// The state file that VELMORA_PORT names ("sim:PATH"), else the default one.
std::string viewer_state_path_from_environment();

}  // namespace velmora::app
