// Pictures of the change-moment editor in English and in Dutch, for the
// documentation:
//   change_moment_editor_screenshots OUTPUT_FOLDER
// Runs without a display (QT_QPA_PLATFORM=offscreen). The track is made
// here (a minute of a tune whose phrases swell and fade), the markers on
// its phrases.

#include "app/change_moment_editor.h"
#include "app/tools/sample_tune.h"
#include "app/tools/screenshot_console.h"
#include "show/number_text.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include <iostream>
#include <vector>

namespace {

constexpr double kSeconds = 60.0;
// Where the phrases begin; the moments sit on them.
const std::vector<double> kPhrases = {0.0, 6.5, 13.0, 19.0, 26.5, 33.0, 39.5, 46.0, 52.5};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora_viewer"));
    if (argc != 2) {
        std::cerr << "usage: change_moment_editor_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir output(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    QTemporaryDir scratch;
    const std::string track = scratch.filePath("tune.wav").toStdString();
    if (!velmora::app::write_sample_tune(track, kSeconds, kPhrases)) {
        std::cerr << "cannot write " << track << '\n';
        return 1;
    }

    velmora::show::ChangeMomentSheet sheet;
    sheet.column = 1;
    sheet.slideCount = 10;
    sheet.trackPath = track;
    for (std::size_t p = 1; p < kPhrases.size(); ++p)
        sheet.momentCells.push_back(velmora::show::moment_text(kPhrases[p]));

    using velmora::schedule::TextLanguage;
    const std::pair<const char*, TextLanguage> pictures[] = {{"change-moment-editor-en.png", TextLanguage::English},
                                                             {"change-moment-editor-nl.png", TextLanguage::Dutch}};
    for (const auto& [file, language] : pictures) {
        velmora::app::ChangeMomentEditor editor(sheet, language, {});
        editor.show();
        if (!editor.waitUntilReady(10000)) {
            std::cerr << "the editor did not get the track's peaks: " << editor.message().toStdString() << '\n';
            return 1;
        }
        editor.selectMarker(3);
        editor.setPlayPosition(24.2);
        velmora::app::screenshots::process_events_for(300);
        if (!velmora::app::screenshots::save(editor, output.filePath(QString::fromLatin1(file))))
            return 1;
    }
    return 0;
}
