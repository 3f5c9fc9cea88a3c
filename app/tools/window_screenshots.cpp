// Pictures of the console window after start-up (its design texts, then the
// English and the Dutch texts) and of the simulated viewer's window, for the
// documentation:
//   window_screenshots OUTPUT_FOLDER
// Runs without a display (QT_QPA_PLATFORM=offscreen) in an empty working
// folder, so no configuration file is read.

#include "app/engine_actions.h"
#include "app/qt_console_view.h"
#include "app/silent_audio_library.h"
#include "app/viewer_widget.h"
#include "device/backends.h"
#include "device/port_library.h"
#include "form/engine_host.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>
#include <string>

namespace {

void process_events_for(int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora_viewer"));
    if (argc != 2) {
        std::cerr << "usage: window_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir output(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    const std::string viewerFile = scratch.filePath("viewer.state").toStdString();

    // The console as it opens (design texts), then with each language set.
    struct Shot {
        const char* file;
        const char* languageItem;  // nullptr: the design texts
    };
    const Shot shots[] = {
        {"screenshot.png", nullptr}, {"screenshot-english.png", "MenuItem8"}, {"screenshot-dutch.png", "MenuItem9"}};
    for (const Shot& shot : shots) {
        velmora::app::SilentAudioLibrary audio(true);
        velmora::app::MainWindow window;
        velmora::app::QtConsoleView view(window);
        velmora::form::EngineHost engine(
            [viewerFile](velmora::Clock& clock) { return velmora::device::bind_simulated_viewer(viewerFile, clock); },
            audio, view);
        velmora::app::EngineActions actions(engine, window);
        window.setActions(&actions);
        engine.post([](velmora::form::Console& console) { console.FormCreate(); });
        engine.post([](velmora::form::Console& console) { console.click("Button3"); });
        if (shot.languageItem)
            engine.post([item = std::string(shot.languageItem)](velmora::form::Console& console) { console.click(item); });
        process_events_for(1500);
        window.showCentred();
        process_events_for(300);
        if (!window.grab().save(output.filePath(QString::fromLatin1(shot.file)))) {
            std::cerr << "cannot write " << output.filePath(QString::fromLatin1(shot.file)).toStdString() << '\n';
            return 1;
        }
    }

    velmora::SteadyClock clock;
    velmora::device::SimulatedViewer viewer(viewerFile, clock);
    viewer.reset(10, 3);
    viewer.writeData(velmora::device::kLampBit);  // a program lit the lamp
    velmora::app::ViewerWidget widget(viewer);
    widget.setWindowTitle(QStringLiteral("Simulated viewer"));
    widget.resize(520, 360);
    widget.show();
    process_events_for(300);
    if (!widget.grab().save(output.filePath("viewer-window.png"))) {
        std::cerr << "cannot write " << output.filePath("viewer-window.png").toStdString() << '\n';
        return 1;
    }
    return 0;
}
