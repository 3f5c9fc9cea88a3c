// Velmora_viewer: the operator's console of the slide viewer.
//
// The engine (every behaviour of the console) runs on a thread of its own;
// this window renders what it publishes and posts the operator's actions.

#include "app/engine_actions.h"
#include "app/main_window.h"
#include "app/qt_console_view.h"
#include "core/termination.h"
#include "device/port_library.h"
#include "form/engine_host.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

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
    bool help = false;
    QString error;  // an argument that is not understood
};

// Read before the window system is reached, so that --help and a wrong
// argument work without a display.
Options parse_options(int argc, char* argv[], QString& helpText)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Operator's console of the stereo slide viewer.\n"
                                                    "The port is chosen by VELMORA_PORT: inpout, ppdev[:DEVICE] "
                                                    "or sim[:PATH]."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption dummyAudio(
        QStringLiteral("dummy-audio-fallback"),
        QStringLiteral("When no audio device can be opened, play to a silent dummy output instead."));
    parser.addOption(help);
    parser.addOption(dummyAudio);

    Options options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    }
    options.help = parser.isSet(help);
    options.dummyAudioFallback = parser.isSet(dummyAudio);
    helpText = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("Velmora_viewer"));
    return options;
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

// Runs the console until its window is closed or a termination signal
// comes; returns the event loop's exit code.
int run_console(const Options& options)
{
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

    // SIGTERM, SIGINT or SIGHUP: the engine's handler ends at once with the
    // motor off, and the program ends (by that signal, in main()).
    std::unique_ptr<QSocketNotifier> signalled;
    if (const int wake = velmora::termination_wake_descriptor(); wake >= 0) {
        signalled = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
        QObject::connect(signalled.get(), &QSocketNotifier::activated, [&engine, &signalled] {
            signalled->setEnabled(false);
            engine.endNow();
            QCoreApplication::quit();
        });
    }

    // The window opens once the whole start-up has run, with what it left.
    engine.post([](velmora::form::Console& console) { console.FormCreate(); });
    engine.post([&view, &window](velmora::form::Console&) { view.onWindowThread([&window] { window.showCentred(); }); });

    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[])
{
    // Before anything is opened: a closed stderr must not become the port's
    // or a file's descriptor.
    velmora::open_missing_standard_descriptors();
    velmora::catch_termination_signals();

    QString helpText;
    const Options options = parse_options(argc, argv, helpText);
    if (options.help) {
        std::cout << helpText.toStdString();
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::cerr << "Velmora_viewer: " << options.error.toStdString() << "\n\n" << helpText.toStdString();
        return 2;
    }

    // SDL would otherwise take SIGINT and SIGTERM for itself, and the
    // console would no longer end when asked to.
    if (qEnvironmentVariableIsEmpty("SDL_NO_SIGNAL_HANDLERS"))
        qputenv("SDL_NO_SIGNAL_HANDLERS", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(velmora::form::kApplicationTitle));
    // Message boxes of the start-up may be the only windows for a moment;
    // closing one of them must not end the program. The console's own
    // window ends it when closed.
    QApplication::setQuitOnLastWindowClosed(false);

    const int exitCode = run_console(options);
    if (const int signal = velmora::termination_signal())
        velmora::end_by_signal(signal);
    return exitCode;
}
