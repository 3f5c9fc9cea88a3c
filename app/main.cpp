// Velmora_viewer: the operator's console of the slide viewer.
//
// The engine (every behaviour of the console) runs on a thread of its own;
// this window renders what it publishes and posts the operator's actions.

#include "app/engine_actions.h"
#include "app/main_window.h"
#include "app/qt_console_view.h"
#include "console/engine_host.h"
#include "core/service_notifier.h"
#include "core/termination.h"
#include "core/utf8_names.h"
#include "device/console_lock.h"
#include "device/lamp_motor_counters.h"
#include "device/port_library.h"
#include "exhibit/opening_schedule.h"
#include "exhibit/remote_server.h"
#include "exhibit/remote_settings_file.h"
#include "stats/database.h"
#include "stats/recorder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QSocketNotifier>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

#ifdef VELMORA_HAVE_AUDIO_BACKEND
#include "audio/backend/sdl_audio_library.h"
#else
#include "app/silent_audio_library.h"
#endif

namespace {

#ifdef _WIN32
constexpr const char* kCrashHelper = "light_out.exe";
#else
constexpr const char* kCrashHelper = "light_out";
#endif

struct Options {
    bool dummyAudioFallback = false;
    bool help = false;
    QString folder;  // the folder to work in; empty: the current one
    QString error;   // an argument that is not understood
    bool statistics = true;
    QString statisticsDatabase;  // empty: the user's state folder
    QString metricsFile;         // empty: none
};

// The command line as it was given. Windows hands main() its arguments in
// the ANSI code page, which cannot hold every file name; the wide command
// line holds them all.
QStringList command_line(int argc, char* argv[])
{
    QStringList arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    LocalFree(wide);
#else
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

// The name of a file given in the window toolkit's text, as a path.
std::filesystem::path path_of(const QString& name)
{
    return velmora::path_from_utf8(name.toStdString());
}

// Read before the window system is reached, so that --help and a wrong
// argument work without a display.
Options parse_options(int argc, char* argv[], QString& helpText)
{
    const QStringList arguments = command_line(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Operator's console of the stereo slide viewer.\n"
                                                    "The port is chosen by VELMORA_PORT: inpout, ppdev[:DEVICE] "
                                                    "or sim[:PATH]. One console drives a viewer: a second one on "
                                                    "the same port says which process drives it and ends with "
                                                    "exit code 3."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption dummyAudio(
        QStringLiteral("dummy-audio-fallback"),
        QStringLiteral("When no audio device can be opened, play to a silent dummy output instead."));
    const QCommandLineOption folder(
        QStringLiteral("folder"),
        QStringLiteral("Work in <folder>, created when missing: the configuration file Velmora_viewer.cfg is read "
                       "from it and saved in it. Without it, the current folder."),
        QStringLiteral("folder"));
    const QCommandLineOption statisticsDatabase(
        QStringLiteral("statistics-database"),
        QStringLiteral("Record the visitor statistics, lamp hours and motor steps in <file> instead of "
                       "$XDG_STATE_HOME/velmora/statistics.db (~/.local/state/velmora/statistics.db); "
                       "viewer_stats reports them."),
        QStringLiteral("file"));
    const QCommandLineOption noStatistics(QStringLiteral("no-statistics"),
                                          QStringLiteral("Record no statistics and write no metrics file."));
    const QCommandLineOption metricsFile(
        QStringLiteral("metrics-file"),
        QStringLiteral("Write the console's state in Prometheus's text format to <file> every 15 s and at each "
                       "change of the show (for node_exporter's textfile collector). Also set by the "
                       "environment variable VELMORA_METRICS_FILE. Off by default."),
        QStringLiteral("file"));
    parser.addOption(help);
    parser.addOption(dummyAudio);
    parser.addOption(folder);
    parser.addOption(statisticsDatabase);
    parser.addOption(noStatistics);
    parser.addOption(metricsFile);

    Options options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    }
    options.help = parser.isSet(help);
    options.dummyAudioFallback = parser.isSet(dummyAudio);
    options.folder = parser.value(folder);
    options.statistics = !parser.isSet(noStatistics);
    // Files named relative to where the console was started, --folder or not.
    const auto absolute = [](const QString& file) {
        return file.isEmpty()
                   ? file
                   : QString::fromStdString(velmora::utf8_from_path(std::filesystem::absolute(path_of(file))));
    };
    options.statisticsDatabase = absolute(parser.value(statisticsDatabase));
    options.metricsFile =
        absolute(parser.isSet(metricsFile) ? parser.value(metricsFile) : qEnvironmentVariable("VELMORA_METRICS_FILE"));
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

using RecorderFactory = std::function<std::unique_ptr<velmora::stats::Recorder>(velmora::Clock&, velmora::EventLoop&,
                                                                                velmora::console::Console&)>;

// The statistics as the options ask: a recorder added to the engine, fed by
// the port's lamp and motor counters; none when switched off or when no
// database path is known.
RecorderFactory statistics_recorder(const Options& options,
                                    std::shared_ptr<velmora::device::LampMotorCounters> counters)
{
    if (!options.statistics)
        return {};
    std::optional<std::filesystem::path> database = velmora::stats::default_database_path();
    if (!options.statisticsDatabase.isEmpty())
        database = path_of(options.statisticsDatabase);
    if (!database) {
        std::cerr << "Velmora_viewer: no home folder is known: statistics are not recorded\n";
        return {};
    }
    velmora::stats::RecorderSettings settings;
    settings.database = *database;
    if (!options.metricsFile.isEmpty())
        settings.metricsFile = path_of(options.metricsFile);
    settings.version = VELMORA_VERSION;
    return [settings, counters](velmora::Clock& clock, velmora::EventLoop& loop, velmora::console::Console& console) {
        return std::make_unique<velmora::stats::Recorder>(clock, loop, console.show, counters, settings);
    };
}

// The PJLink remote control's settings from velmora-exhibit.ini in the
// working folder; none when it is off. What is wrong goes to the terminal.
std::optional<velmora::remote::PjlinkSettings> remote_control_settings()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    const velmora::exhibit::RemoteSettingsReading reading = velmora::exhibit::read_remote_settings(folder);
    if (!reading.message.empty())
        std::cerr << "Velmora_viewer: " << reading.message << "\n";
    if (error || !reading.settings.enabled)
        return std::nullopt;
    return reading.settings;
}

// Each command of the remote control on the terminal, in one write.
void log_remote_command(const velmora::remote::ServerEvent& event)
{
    const std::string line = velmora::exhibit::command_log_line(event);
    if (!line.empty())
        std::cerr << ("Velmora_viewer: " + line + "\n") << std::flush;
}

// The engine's extensions: the statistics, the opening hours and the remote
// control that read them; they go in the reverse order.
struct ConsoleExtensions final : velmora::console::EngineExtension {
    void engineStopped() override
    {
        if (remote)
            remote->engineStopped();
        if (statistics)
            statistics->engineStopped();
    }
    std::unique_ptr<velmora::stats::Recorder> statistics;
    std::unique_ptr<velmora::exhibit::OpeningSchedule> schedule;
    std::unique_ptr<velmora::exhibit::RemoteServer> remote;
};

// Where the console's extensions are, once the engine has made them.
struct ExtensionsMade {
    velmora::exhibit::RemoteServer* remote = nullptr;  // while it listens
    velmora::exhibit::OpeningSchedule* schedule = nullptr;
};

// The window's read-out of the opening hours, handed over to its thread.
using ShowReadout = std::function<void(const std::string&)>;

// The opening hours' state for the read-out and the metrics.
velmora::exhibit::OpeningSchedule::Publish publish_schedule(velmora::stats::Recorder* recorder, ShowReadout readout)
{
    return [recorder, readout](const std::optional<velmora::exhibit::ScheduleState>& state) {
        if (recorder) {
            std::optional<velmora::stats::ScheduleStatus> status;
            if (state)
                status = velmora::stats::ScheduleStatus{state->open, state->nextChangeUnixMs};
            recorder->scheduleChanged(status);
        }
        readout(state ? state->readout : std::string());
    };
}

// The extensions; `made` says where they are, for the program to start the
// opening hours after the start-up and to stop the remote control's server
// before the engine's loop ends.
velmora::console::EngineExtensionFactory
console_extensions(RecorderFactory statistics, std::optional<velmora::remote::PjlinkSettings> remoteSettings,
                   std::shared_ptr<velmora::device::LampMotorCounters> counters, ShowReadout readout,
                   ExtensionsMade& made)
{
    return [statistics, remoteSettings, counters, readout, &made](velmora::Clock& clock, velmora::EventLoop& loop,
                                                                  velmora::console::Console& console) {
        auto extensions = std::make_unique<ConsoleExtensions>();
        if (statistics)
            extensions->statistics = statistics(clock, loop, console);
        extensions->schedule = std::make_unique<velmora::exhibit::OpeningSchedule>(
            loop, clock, console, publish_schedule(extensions->statistics.get(), readout));
        made.schedule = extensions->schedule.get();
        if (!remoteSettings)
            return extensions;
        velmora::exhibit::DeviceIdentity identity;
        identity.name = remoteSettings->name;
        identity.otherInfo = VELMORA_VERSION;
        extensions->remote = std::make_unique<velmora::exhibit::RemoteServer>(
            loop, console, extensions->statistics.get(), counters, velmora::remote::server_options(*remoteSettings),
            identity, log_remote_command);
        if (const std::string problem = extensions->remote->start(); !problem.empty()) {
            std::cerr << "Velmora_viewer: the PJLink remote control is off: " << problem << "\n";
            extensions->remote.reset();
        } else {
            std::cerr << "Velmora_viewer: PJLink remote control on " << remoteSettings->address << " port "
                      << extensions->remote->port() << "\n";
            made.remote = extensions->remote.get();
        }
        return extensions;
    };
}

// The opening hours from velmora-exhibit.ini in the working folder take
// over, on the engine's thread: at the start-up and after the operator saved
// new ones. What is wrong goes to the terminal.
void start_opening_hours(const ExtensionsMade& made)
{
    if (!made.schedule)
        return;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    velmora::exhibit::OpeningHoursReading reading = velmora::exhibit::read_opening_hours(folder);
    for (const std::string& message : reading.messages)
        std::cerr << "Velmora_viewer: " << message << "\n";
    if (error)
        reading.hours.reset();
    if (reading.hours && made.remote)
        made.remote->control().setCloseGrace(reading.hours->closeGrace);
    made.schedule->start(std::move(reading.hours));
}

// Runs the console until its window is closed or a termination signal
// comes; returns the event loop's exit code.
int run_console(const Options& options)
{
    const std::unique_ptr<velmora::audio::AudioLibrary> audio = make_audio_library(options);
    // A service manager that started the console (a systemd user unit) hears
    // that it is ready once its window is up, and keep-alives from its engine.
    const std::unique_ptr<velmora::ServiceNotifier> serviceManager = velmora::make_service_notifier();

    // Destroyed in reverse order: the engine stops before the view and the
    // window that it calls.
    velmora::app::MainWindow window;
    velmora::app::QtConsoleView view(window);
    // The lamp and motor are counted from what the console writes to the port.
    const auto counters = std::make_shared<velmora::device::LampMotorCounters>();
    ExtensionsMade made;
    const ShowReadout readout = [&view, &window](const std::string& text) {
        view.onWindowThread([&window, text] { window.setScheduleReadout(QString::fromStdString(text)); });
    };
    velmora::console::EngineHost engine(
        [counters](velmora::Clock& clock) {
            return velmora::device::count_lamp_and_motor(
                velmora::device::bind_port_library(velmora::device::port_choice_from_environment(), clock), counters,
                clock);
        },
        *audio, view, *serviceManager,
        console_extensions(statistics_recorder(options, counters), remote_control_settings(), counters, readout, made));
    velmora::app::EngineActions actions(engine, window);
    window.setActions(&actions);
    window.setOnOpeningHoursSaved(
        [&engine, &made] { engine.post([&made](velmora::console::Console&) { start_opening_hours(made); }); });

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
    engine.post([](velmora::console::Console& console) { console.FormCreate(); });
    engine.post([&made](velmora::console::Console&) { start_opening_hours(made); });
    engine.post([&view, &window, &serviceManager](velmora::console::Console&) {
        view.onWindowThread([&window, &serviceManager] {
            window.showCentred();
            serviceManager->ready();
        });
    });

    const int exitCode = QApplication::exec();
    // No command of the remote control reaches a console that is ending.
    if (made.remote)
        made.remote->stop();
    serviceManager->stopping();
    return exitCode;
}

// Makes `folder` the working folder, creating it when missing. False, with
// the reason on the terminal, when that cannot be done.
bool enter_folder(const QString& folder)
{
    const std::filesystem::path path = path_of(folder);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error)
        std::filesystem::current_path(path, error);
    if (error) {
        std::cerr << "Velmora_viewer: cannot work in the folder " << path << ": " << error.message() << "\n";
        return false;
    }
    return true;
}

// The exit code of a console that another console's viewer refused.
constexpr int kAnotherConsoleExitCode = 3;

struct ViewerLock {
    std::optional<velmora::device::ConsoleLockTarget> viewer;  // none: the port drives no viewer
    velmora::device::ConsoleLockTry tried;
};

// One console per viewer: two would both poll the hand buttons, drive the
// drum and count the lamp's hours. Taken before anything touches the port,
// the settings or the statistics, and held until the program ends, however
// it ends (the system frees it then).
ViewerLock lock_the_viewer()
{
    ViewerLock lock;
    lock.viewer = velmora::device::console_lock_target(velmora::device::port_choice_from_environment());
    if (!lock.viewer)
        return lock;  // a port that cannot be bound: the caption says "Error"
    lock.tried = velmora::device::try_console_lock(*lock.viewer);
    if (!lock.tried.problem.empty()) {
        std::cerr << "Velmora_viewer: " << lock.tried.problem << "; no check that no other console drives "
                  << lock.viewer->description() << "\n";
    }
    return lock;
}

// Says why on the terminal and in a message box, and gives the exit code.
// The offscreen platform shows no box: nobody would see it, and it would
// wait for ever.
int refuse_second_console(const ViewerLock& lock)
{
    const std::string holder =
        lock.tried.holder ? "process " + std::to_string(*lock.tried.holder) : "its process id unknown";
    const std::string text = "Another console (" + holder + ") drives " + lock.viewer->description() +
                             ". This one does not start: use that console, or close it and start again.";
    std::cerr << "Velmora_viewer: " << text << "\n";
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), QString::fromStdString(text));
    return kAnotherConsoleExitCode;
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
    if (!options.folder.isEmpty() && !enter_folder(options.folder))
        return 1;
    // After entering the folder: a relative sim:PATH is taken from there.
    const ViewerLock viewerLock = lock_the_viewer();

    // SDL would otherwise take SIGINT and SIGTERM for itself, and the
    // console would no longer end when asked to.
    if (qEnvironmentVariableIsEmpty("SDL_NO_SIGNAL_HANDLERS"))
        qputenv("SDL_NO_SIGNAL_HANDLERS", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(velmora::form::kApplicationTitle));
    // A crash, the watchdog's SIGABRT among them, must not leave the drum
    // turning: light_out, installed beside the console, switches lamp and
    // motor off as soon as the dying console has let go of the port.
    velmora::start_helper_on_crash(path_of(QCoreApplication::applicationDirPath()) / kCrashHelper);
    // Message boxes of the start-up may be the only windows for a moment;
    // closing one of them must not end the program. The console's own
    // window ends it when closed.
    QApplication::setQuitOnLastWindowClosed(false);

    if (viewerLock.viewer && viewerLock.tried.busy())
        return refuse_second_console(viewerLock);
    const int exitCode = run_console(options);
    if (const int signal = velmora::termination_signal())
        velmora::end_by_signal(signal);
    return exitCode;
}
