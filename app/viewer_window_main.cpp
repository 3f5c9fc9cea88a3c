// viewer_window: the simulated viewer on the screen. It shows the drum, the
// lamp and the motor of the viewer whose state file VELMORA_PORT names
// ("sim:PATH"; else the default file) and offers the visitor's hand buttons.

#include "app/viewer_widget.h"
#include "core/clock.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

constexpr const char* kUsage =
    "usage: viewer_window [STATE_FILE]\n"
    "Shows the simulated slide viewer and lets you press its hand buttons.\n"
    "The state file is STATE_FILE, else the one VELMORA_PORT=sim:PATH names, else the default one.\n";

}  // namespace

int main(int argc, char* argv[])
{
    // Arguments first, so that --help and mistakes need no display.
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (argument.starts_with('-') || !path.empty()) {
            std::cerr << "viewer_window: unexpected argument '" << argument << "'\n" << kUsage;
            return 2;
        }
        path = argument;
    }
    if (path.empty())
        path = velmora::app::viewer_state_path_from_environment();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("viewer_window"));
    velmora::SteadyClock clock;
    std::unique_ptr<velmora::device::SimulatedViewer> viewer;
    try {
        viewer = std::make_unique<velmora::device::SimulatedViewer>(path, clock);
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("The simulated viewer's state file %1 cannot be opened:\n%2")
                                    .arg(QString::fromStdString(path), QString::fromStdString(error.what()));
        std::cerr << "viewer_window: " << message.toStdString() << '\n';
        QMessageBox::critical(nullptr, QStringLiteral("Simulated viewer"), message);
        return 1;
    }

    velmora::app::ViewerWidget window(*viewer);
    window.setWindowTitle(QStringLiteral("Simulated viewer - %1").arg(QString::fromStdString(path)));
    window.resize(520, 360);
    window.show();
    return app.exec();
}
