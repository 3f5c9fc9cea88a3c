#include "app/qt_console_view.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace velmora::app {

QtConsoleView::QtConsoleView(MainWindow& window) : window_(window), chooser_(choose_file_with_dialog) {}

void QtConsoleView::onWindowThread(std::function<void()> action)
{
    QMetaObject::invokeMethod(&window_, std::move(action), Qt::QueuedConnection);
}

void QtConsoleView::render(const form::FormModel& form)
{
    // The calls capture the window, never the view: a call still queued when
    // the view goes away is then dropped along with the window.
    MainWindow* window = &window_;
    onWindowThread([window, form] { window->apply(form); });
}

void QtConsoleView::renderChanges(const form::FormModel&, const form::FormChanges& changes)
{
    MainWindow* window = &window_;
    onWindowThread([window, changes] { window->apply(changes); });
}

void QtConsoleView::showMessage(const std::string& text)
{
    const QString message = QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MainWindow* window = &window_;
    onWindowThread([window, message] {
        // A plain box with one OK button that keeps the console's input while
        // it is open; the engine meanwhile goes on. The text is plain: it may
        // quote a line of the configuration file, which is no markup.
        auto* box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), QString(),
                                    QMessageBox::Ok, window);
        box->setTextFormat(Qt::PlainText);
        const MessageLimits limits = messageLimits(*box);
        box->setText(boxText(message, limits.longestLine, limits.mostLines));
        box->setObjectName(QStringLiteral("MessageBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->show();
    });
}

QtConsoleView::MessageLimits QtConsoleView::messageLimits(const QWidget& box)
{
    // A line holds as many characters as half the screen's width; Qt wraps a
    // long message at about that width (wider on a small screen), so a cut
    // line takes two rows at most. The lines stop at a quarter of the
    // screen's height, which their rows then fill to half at most. A bad
    // value quoted from a binary file (one "line" of thousands of characters,
    // lone line feeds included) so no longer fills the screen, while the
    // system's own messages (a few short lines, a track's path) stay whole.
    // The floors hold for a screen too small to be meant.
    constexpr int kFewestCharacters = 80;
    constexpr int kFewestLines = 5;
    const QRect screen = box.screen()->availableGeometry();
    const QFontMetrics metrics = box.fontMetrics();
    return {std::max(kFewestCharacters, screen.width() / 2 / std::max(1, metrics.averageCharWidth())),
            std::max(kFewestLines, screen.height() / 4 / std::max(1, metrics.lineSpacing()))};
}

QString QtConsoleView::boxText(const QString& text, int longestLine, int mostLines)
{
    const QChar ellipsis(0x2026);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > mostLines) {
        lines.resize(std::max(0, mostLines - 1));
        lines << QString(ellipsis);
    }
    for (QString& line : lines) {
        if (line.size() <= longestLine)
            continue;
        qsizetype kept = std::max(0, longestLine - 1);
        if (kept > 0 && line.at(kept - 1).isHighSurrogate())
            --kept;  // never half a character
        line = line.left(kept) + ellipsis;
    }
    return lines.join(QLatin1Char('\n'));
}

void QtConsoleView::chooseAudioFile(int row, const std::string& initialLocation, const std::string& filter)
{
    const QString location = QString::fromStdString(initialLocation);
    const QString qtFilter = qtFileFilter(filter);
    MainWindow* window = &window_;
    onWindowThread([window, chooser = chooser_, row, location, qtFilter] {
        const std::optional<QString> chosen = chooser(window, location, qtFilter);
        if (chosen && !chosen->isEmpty() && window->actions())
            window->actions()->audioFileChosen(row, chosen->toStdString());
    });
}

void QtConsoleView::openAddress(const std::string& address)
{
    const QString text = QString::fromStdString(address);
    // The shell opens it; whether a browser was found is not reported.
    onWindowThread([text] { QDesktopServices::openUrl(resolveAddress(text, QCoreApplication::applicationDirPath())); });
}

namespace {

// The folder that holds a file named without a scheme: the program's own (a
// build, the Windows console), else the documentation folder of an
// installation, PREFIX/share/doc/velmora-viewer beside PREFIX/bin (the Debian
// package, cmake --install). The program's when neither has it.
QString folder_holding(const QString& file, const QString& programFolder)
{
    const QDir program(programFolder);
    if (QDir::isAbsolutePath(file) || program.exists(file))
        return programFolder;
    const QDir documentation(QDir::cleanPath(program.filePath(QStringLiteral("../share/doc/velmora-viewer"))));
    return documentation.exists(file) ? documentation.path() : programFolder;
}

}  // namespace

QUrl QtConsoleView::resolveAddress(const QString& address, const QString& programFolder)
{
    const QUrl url(address);
    // A drive letter ("C:") parses as a one-letter scheme: that is a file.
    if (url.scheme().size() > 1)
        return url;
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    const QString file = hash < 0 ? address : address.left(hash);
    QUrl local = QUrl::fromLocalFile(QDir(folder_holding(file, programFolder)).absoluteFilePath(file));
    if (hash >= 0)
        local.setFragment(address.mid(hash + 1));
    return local;
}

QString QtConsoleView::qtFileFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        entries << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (parts.size() % 2 == 1 && !parts.last().trimmed().isEmpty())
        entries << parts.last().trimmed();  // a bare pattern list without a description
    return entries.join(QStringLiteral(";;"));
}

std::optional<QString> choose_file_with_dialog(QWidget* parent, const QString& initialLocation, const QString& filter)
{
    // QFileDialog never changes the working folder (unlike some platforms'
    // dialogs when asked to); the configuration file is found through it.
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), initialLocation, filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

}  // namespace velmora::app
