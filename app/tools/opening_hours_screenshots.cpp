// Pictures of the "Opening hours…" dialog in English and in Dutch, and of the
// console window with its opening-hours read-out, for the documentation:
//   opening_hours_screenshots OUTPUT_FOLDER
// Runs without a display (QT_QPA_PLATFORM=offscreen) in an empty working
// folder, which gets a velmora-exhibit.ini with a sample week.

#include "app/opening_hours_dialog.h"
#include "app/tools/screenshot_console.h"
#include "core/utf8_names.h"
#include "device/backends.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <iostream>
#include <string>

namespace {

// Closed Monday, a split Thursday, Christmas closed, New Year's Eve short.
constexpr const char* kSampleFile = "[schedule]\n"
                                    "monday = closed\n"
                                    "tuesday = 10:00-17:00\n"
                                    "wednesday = 10:00-17:00\n"
                                    "thursday = 10:00-13:00, 14:00-21:00\n"
                                    "friday = 10:00-17:00\n"
                                    "saturday = 11:00-18:00\n"
                                    "sunday = 11:00-18:00\n"
                                    "2026-12-25 = closed\n"
                                    "2026-12-31 = 10:00-15:00\n"
                                    "close_grace = 10\n";

using velmora::app::screenshots::Console;
using velmora::app::screenshots::process_events_for;
using velmora::app::screenshots::save;

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora_viewer"));
    if (argc != 2) {
        std::cerr << "usage: opening_hours_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir output(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    const std::filesystem::path folder = velmora::path_from_utf8(scratch.path().toStdString());
    std::ofstream(folder / "velmora-exhibit.ini", std::ios::binary) << kSampleFile;

    using velmora::schedule::TextLanguage;
    const std::pair<const char*, TextLanguage> dialogs[] = {{"opening-hours-dialog-en.png", TextLanguage::English},
                                                            {"opening-hours-dialog-nl.png", TextLanguage::Dutch}};
    for (const auto& [file, language] : dialogs) {
        velmora::app::OpeningHoursDialog dialog(folder, language);
        dialog.show();
        process_events_for(300);
        if (!save(dialog, output.filePath(QString::fromLatin1(file))))
            return 1;
    }

    // The show running in opening hours, as an exhibit looks by day.
    Console console(scratch.filePath("viewer.state").toStdString());
    console.engine.post([](velmora::console::Console& c) { c.show.start(); });
    process_events_for(1500);
    console.window.setScheduleReadout(QStringLiteral("Closes at 17:00"));
    console.window.showCentred();
    process_events_for(300);
    return save(console.window, output.filePath("console-opening-hours.png")) ? 0 : 1;
}
