// Pictures of the console window after start-up, in each language, of a show
// serving a visitor and of the simulated viewer's window, for the
// documentation:
//   window_screenshots OUTPUT_FOLDER
// Runs without a display (QT_QPA_PLATFORM=offscreen) in an empty working
// folder, so no configuration file is read.

#include "app/tools/screenshot_console.h"
#include "app/viewer_widget.h"
#include "device/port_library.h"
#include "device/simulated_viewer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>
#include <string>
#include <utility>

namespace {

using velmora::app::screenshots::process_events_for;
using velmora::app::screenshots::save;

// The console as the program wires it, started, with the lamp lit.
struct Console : velmora::app::screenshots::Console {
    explicit Console(const std::string& viewerFile) : velmora::app::screenshots::Console(viewerFile)
    {
        engine.post([](velmora::console::Console& console) { console.click("Button3"); });
    }
};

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

    // Each language set, which the window must fit without cutting a text.
    const std::pair<const char*, const char*> languages[] = {{"screenshot-english.png", "MenuItem8"},
                                                             {"screenshot-dutch.png", "MenuItem9"}};
    for (const auto& [file, item] : languages) {
        Console console(viewerFile);
        console.engine.post([item = std::string(item)](velmora::console::Console& c) { c.click(item); });
        process_events_for(1500);
        console.window.showCentred();
        process_events_for(300);
        if (!save(console.window, output.filePath(QString::fromLatin1(file))))
            return 1;
    }

    {
        Console console(viewerFile);
        velmora::app::MainWindow& window = console.window;
        velmora::console::EngineHost& engine = console.engine;
        process_events_for(1500);
        window.showCentred();
        process_events_for(300);
        if (!save(window, output.filePath("screenshot.png")))
            return 1;

        // Mode D (no sound) on a 10-slide drum: "Start show", then a visitor
        // presses the next-slide button and slide 1 comes.
        engine.post([](velmora::console::Console& console) {
            console.select("ComboBox4", 4);
            console.click("Button2");
        });
        process_events_for(500);
        velmora::SteadyClock clock;
        velmora::device::SimulatedViewer(viewerFile, clock).press(velmora::device::HandButton::Next, 300);
        process_events_for(2600);
        const bool saved = save(window, output.filePath("show-running.png"));
        engine.post([](velmora::console::Console& console) { console.click("Button6"); });
        if (!saved)
            return 1;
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
    return save(widget, output.filePath("viewer-window.png")) ? 0 : 1;
}
