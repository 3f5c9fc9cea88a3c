// Velmora_viewer: the operator's console of the slide viewer.
//
// The engine (every behaviour of the console) runs on a thread of its own;
// this window renders what it publishes and posts the operator's actions.

#include "app/engine_actions.h"
#include "app/main_window.h"
#include "app/qt_console_view.h"
#include "device/port_library.h"
#include "form/engine_host.h"

#include <QApplication>
#include <QCommandLineParser>

#include <iostream>
#include <memory>

#ifdef VELMORA_HAVE_AUDIO_BACKEND
#include "audio/backend/sdl_audio_library.h"
#else
#include "app/silent_audio_library.h"
#endif

namespace {

struct Options {
    bool dummyAudioFallback = false;
};

Options parse_options(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Operator's console of the stereo slide viewer."));
    parser.addHelpOption();
    const QCommandLineOption dummyAudio(
        QStringLiteral("dummy-audio-fallback"),
        QStringLiteral("When no audio device can be opened, play to a silent dummy output instead."));
    parser.addOption(dummyAudio);
    parser.process(app);  // --help and unknown options end the program here
    return Options{parser.isSet(dummyAudio)};
}

std::unique_ptr<velmora::audio::AudioLibrary> make_audio_library(const Options& options)
{
#ifdef VELMORA_HAVE_AUDIO_BACKEND
    velmora::audio::SdlAudioOptions audioOptions;
    audioOptions.fallBackToDummy = options.dummyAudioFallback;
    return std::make_unique<velmora::audio::SdlAudioLibrary>(audioOptions);
#else
    if (options.dummyAudioFallback)
        std::cerr << "Velmora_viewer: built without audio output; playing to a silent output\n";
    return std::make_unique<velmora::app::SilentAudioLibrary>(options.dummyAudioFallback);
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(velmora::form::kApplicationTitle));
    // Message boxes of the start-up may be the only windows for a moment;
    // closing one of them must not end the program. The console's own
    // window ends it when closed.
    QApplication::setQuitOnLastWindowClosed(false);

    const Options options = parse_options(app);
    const std::unique_ptr<velmora::audio::AudioLibrary> audio = make_audio_library(options);

    // Destroyed in reverse order: the engine stops before the view and the
    // window that it calls.
    velmora::app::MainWindow window;
    velmora::app::QtConsoleView view(window);
    velmora::form::EngineHost engine(
        [](velmora::Clock& clock) {
            return velmora::device::bind_port_library(velmora::device::port_choice_from_environment(), clock);
        },
        *audio, view);
    velmora::app::EngineActions actions(engine, window);
    window.setActions(&actions);

    // The window opens once the whole start-up has run, with what it left.
    engine.post([](velmora::form::Console& console) { console.FormCreate(); });
    engine.post([&view, &window](velmora::form::Console&) { view.onWindowThread([&window] { window.showCentred(); }); });

    return app.exec();
}
