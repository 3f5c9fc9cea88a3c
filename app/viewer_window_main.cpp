// viewer_window: the simulated viewer on the screen. It shows the drum, the
// lamp and the motor of the viewer whose state file VELMORA_PORT names
// ("sim:PATH"; else the default file) and offers the visitor's hand buttons.

#include "app/viewer_widget.h"
#include "core/clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <iostream>
#include <memory>
#include <stdexcept>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("viewer_window"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows the simulated slide viewer and lets you press its hand buttons.\n"
                       "The state file is STATE_FILE, else the one VELMORA_PORT=sim:PATH names, "
                       "else the default one."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("STATE_FILE"), QStringLiteral("The simulated viewer's state file."),
                                 QStringLiteral("[STATE_FILE]"));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() > 1) {
        std::cerr << "viewer_window: give at most one state file\n";
        return 2;
    }
    const std::string path =
        arguments.isEmpty() ? velmora::app::viewer_state_path_from_environment() : arguments.first().toStdString();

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
