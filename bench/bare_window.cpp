// A bare Qt window of the console's size, its menu bar included: what the
// console's start-up to its window is measured against
// (scripts/measure-startup.sh). It opens, centred, and waits to be closed.

#include "app/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* client = new QWidget(&window);
    client->setFixedSize(velmora::app::MainWindow::kClientWidth, velmora::app::MainWindow::kClientHeight);
    window.setCentralWidget(client);
    window.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return QApplication::exec();
}
