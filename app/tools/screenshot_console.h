#pragma once
// What the documentation's screenshot tools share: waiting for the window to
// settle, saving a widget's picture, and the console wired as the program
// wires it, on the simulated viewer, started.

#include "app/engine_actions.h"
#include "app/main_window.h"
#include "app/qt_console_view.h"
#include "app/silent_audio_library.h"
#include "console/engine_host.h"
#include "device/backends.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QWidget>

#include <iostream>
#include <string>

namespace velmora::app::screenshots {

inline void process_events_for(int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

inline bool save(QWidget& widget, const QString& file)
{
    if (widget.grab().save(file))
        return true;
    std::cerr << "cannot write " << file.toStdString() << '\n';
    return false;
}

struct Console {
    explicit Console(const std::string& viewerFile)
        : view(window),
          engine(
              [viewerFile](velmora::Clock& clock) { return velmora::device::bind_simulated_viewer(viewerFile, clock); },
              audio, view),
          actions(engine, window)
    {
        window.setActions(&actions);
        engine.post([](velmora::console::Console& console) { console.FormCreate(); });
    }
    // Destroyed in reverse order: the engine stops before the window.
    SilentAudioLibrary audio{true};
    MainWindow window;
    QtConsoleView view;
    velmora::console::EngineHost engine;
    EngineActions actions;
};

}  // namespace velmora::app::screenshots
