#pragma once
// Shows the console for the engine. The engine calls from its own thread;
// every call copies what it needs and hands it to the window's thread, so the
// engine never waits for the window (nor for the operator in a dialog).

#include "app/main_window.h"
#include "form/console_view.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora::app {

class QtConsoleView final : public form::ConsoleView {
public:
    // Asks the operator for one file; nothing when the choice was cancelled.
    using FileChooser =
        std::function<std::optional<QString>(QWidget* parent, const QString& initialLocation, const QString& filter)>;

    // `window` must outlive every call of the engine.
    explicit QtConsoleView(MainWindow& window);

    // Replaces the native file dialog (the tests choose without one).
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // Shows `text` as plain text in a box of its own, cut to fit the screen
    // (messageLimits).
    void showMessage(const std::string& text) override;
    void chooseAudioFile(int row, const std::string& initialLocation, const std::string& filter) override;
    void render(const form::FormModel& form) override;
    // Hands the window only the changed controls.
    void renderChanges(const form::FormModel& form, const form::FormChanges& changes) override;

    void openAddress(const std::string& address) override;
    // What an address opens: a web address as it is; an address without a
    // scheme names a file in `programFolder`, or in an installation's
    // `programFolder`/../share/doc/velmora-viewer when only that has it (a
    // "#part" after it is kept).
    static QUrl resolveAddress(const QString& address, const QString& programFolder);

    // Calls `action` on the window's thread once it has shown everything the
    // engine handed over so far.
    void onWindowThread(std::function<void()> action);

    // "Description |*.a;*.b" (entries separated by '|') in Qt's words:
    // "Description (*.a *.b)", entries separated by ";;".
    static QString qtFileFilter(const std::string& filter);

    // How much of a message `box` shows on its screen, in characters per
    // line (an ellipsis included) and lines.
    struct MessageLimits {
        int longestLine;
        int mostLines;
    };
    static MessageLimits messageLimits(const QWidget& box);

    // `text` with each line longer than `longestLine` cut, its last character
    // an ellipsis, and with no more than `mostLines` lines, the last of them
    // an ellipsis when lines were left out. Lines end with '\n'.
    static QString boxText(const QString& text, int longestLine, int mostLines);

private:
    MainWindow& window_;
    FileChooser chooser_;
};

// The file dialog of the platform. It leaves the process's working folder
// as it was, which the configuration file relies on.
std::optional<QString> choose_file_with_dialog(QWidget* parent, const QString& initialLocation, const QString& filter);

}  // namespace velmora::app
