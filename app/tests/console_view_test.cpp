// The view the engine talks to: calls from the engine's thread reach the
// window, message boxes never block the engine and show plain text cut to
// the screen, file choices come back as actions.

#include "app/qt_console_view.h"
#include "app/tests/window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace velmora::app::testing {
namespace {

// The view refers to the window, so the window is declared first and destroyed after it. The
// constructor body runs once all members exist, so the window gets a pointer to a finished
// recorder.
class ConsoleViewTest : public ::testing::Test {
protected:
    ConsoleViewTest() { window.setActions(&actions); }

    MainWindow window;
    QtConsoleView view{window};
    RecordingActions actions;
};

TEST_F(ConsoleViewTest, AFormRenderedFromAnotherThreadReachesTheWidgets)
{
    // Only the fields changed here differ from the design, in which Edit23 is empty; that is what
    // makes the check right after the join meaningful.
    form::FormModel form;
    form.at("Edit23").text = "4";
    form.at("Label19").text = "Show running!";
    std::thread engine([&] { view.render(form); });
    engine.join();
    // The window's thread has only waited in join and handled no events, so a "4" here would mean
    // that render had touched the widget from the engine's thread. The wait on the next line lets
    // the events in.
    EXPECT_EQ(shown_text(window.control("Edit23")), "") << "shown on the window's thread, not the engine's";
    ASSERT_TRUE(wait_until([&] { return shown_text(window.control("Edit23")) == "4"; }));
    EXPECT_EQ(shown_text(window.control("Label19")), "Show running!");
}

TEST_F(ConsoleViewTest, FormsArriveInTheOrderTheEnginePublishedThem)
{
    // Each form is an object of its own that dies at the end of its turn, while the window may
    // show it much later. The field counts 100, 200 and so on to 50 * 100 = 5000, so delivery in
    // order makes 5000 the last value.
    std::thread engine([&] {
        for (int n = 1; n <= 50; ++n) {
            form::FormModel form;
            form.at("Edit22").text = std::to_string(n * 100);
            view.render(form);
        }
    });
    engine.join();
    ASSERT_TRUE(wait_until([&] { return shown_text(window.control("Edit22")) == "5000"; }));
}

TEST_F(ConsoleViewTest, AMessageIsAPlainBoxWithOneOkButtonThatDoesNotWaitForTheOperator)
{
    // The carriage return and line feed in the engine's text must arrive as a single line feed in
    // the box.
    std::thread engine([&] { view.showMessage("Error loading music! Check the file\r\n(Error code: 3)"); });
    engine.join();  // returned without anybody closing the box
    QMessageBox* box = nullptr;
    // The box is looked up as a child of the window, and the assignment inside the condition
    // leaves the pointer ready for the checks that follow. It can only appear once this thread
    // handles events.
    ASSERT_TRUE(wait_until([&] { return (box = window.findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->text(), "Error loading music! Check the file\n(Error code: 3)");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->windowTitle(), "Velmora_viewer");
    box->button(QMessageBox::Ok)->click();
    // Hiding the box would not be enough: findChild also finds hidden children, so a null result
    // means the box was deleted or taken from the window.
    ASSERT_TRUE(wait_until([&] { return window.findChild<QMessageBox*>() == nullptr; }));
}

TEST_F(ConsoleViewTest, AMessageQuotingMarkupShowsItAsPlainText)
{
    // The angle brackets are what Qt's automatic format would take for rich text, showing a bold 7
    // and losing the tags.
    view.showMessage("\"<b>7</b>\" is an invalid integer");
    QMessageBox* box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = window.findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The text is drawn by a label inside the box, found under the object name Qt gives it.
    // Checking the label as well as the box shows that the format got through to what is painted.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "\"<b>7</b>\" is an invalid integer");
    box->close();
}

TEST_F(ConsoleViewTest, AMessageQuotingABinaryFileStaysWithinTheScreen)
{
    // What the configuration reader quotes from a binary file: one "line" of
    // every byte but CR, lone line feeds and invalid UTF-8 included.
    std::string binary;
    // 7919 is odd, so any 256 neighbouring values of n give each byte value once, zero included.
    // The largest product, 199999 * 7919 = 1583792081, still fits a 32-bit int. A line feed is
    // forced at n = 299, 599 and so on, and CR becomes 'x'.
    for (int n = 0; n < 200000; ++n) {
        const char byte = static_cast<char>(n * 7919 % 256);
        binary += n % 300 == 299 ? '\n' : byte == '\r' ? 'x' : byte;
    }
    view.showMessage("\"" + binary + "\" is an invalid integer");
    QMessageBox* box = nullptr;
    // Being found is not enough here: the size and the screen compared below count only once the
    // box is on display.
    ASSERT_TRUE(wait_until([&] { return (box = window.findChild<QMessageBox*>()) != nullptr && box->isVisible(); }));

    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->width(), screen.width());
    EXPECT_LE(box->height(), screen.height() * 3 / 4) << "most of the screen stays free";
    // The limits are asked of this very box, so the expected counts hold whatever the screen and
    // font of the machine running the test.
    const QtConsoleView::MessageLimits limits = QtConsoleView::messageLimits(*box);
    const QStringList lines = box->text().split(QLatin1Char('\n'));
    // Equality, not "at most": the text overflows both ways, so the cut must use all the room. The
    // line that holds only an ellipsis counts as one of the lines, and the ellipsis at the end of
    // a cut line counts towards its length.
    EXPECT_EQ(lines.size(), limits.mostLines);
    qsizetype longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    EXPECT_EQ(longest, limits.longestLine);
    EXPECT_EQ(lines.last(), QString(QChar(0x2026)));
    box->close();
}

TEST(BoxText, CutsLongLinesAndTooManyLinesWithAnEllipsis)
{
    const QString ellipsis(QChar(0x2026));
    // Lengths are counted in UTF-16 units, so this one character takes two, and a cut between them
    // would leave half a character.
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");  // two UTF-16 units
    struct Case {
        QString text;
        int longestLine, mostLines;
        QString shown;
    };
    // The ellipsis takes one place of the limit: "abcdef" at 5 keeps 4 letters. With the smile at
    // 4, keeping 3 units would split the pair, so only "ab" stays; at 5 the whole pair fits. Six
    // lines at a limit of 3 become two lines and a line with just the ellipsis.
    const Case cases[] = {
        {"Unable to open file \"Velmora_viewer.cfg\"", 60, 5, "Unable to open file \"Velmora_viewer.cfg\""},
        {"", 5, 5, ""},
        {"abcde", 5, 5, "abcde"},
        {"abcdef", 5, 5, "abcd" + ellipsis},
        {"abcdefgh\nxy\n123456789", 5, 5, "abcd" + ellipsis + "\nxy\n1234" + ellipsis},
        {"1\n2\n3", 10, 3, "1\n2\n3"},
        {"1\n2\n3\n4\n5\n6", 10, 3, "1\n2\n" + ellipsis},
        {"abcdefgh\n2\n3\n4", 5, 2, "abcd" + ellipsis + "\n" + ellipsis},
        {"ab" + smile + "cd", 4, 5, "ab" + ellipsis},
        {"ab" + smile + "cd", 5, 5, "ab" + smile + ellipsis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtConsoleView::boxText(c.text, c.longestLine, c.mostLines), c.shown)
            << c.text.toStdString() << " " << c.longestLine << " " << c.mostLines;
}

TEST_F(ConsoleViewTest, AChosenFileComesBackForItsRowAndACancelledChoiceAsNothing)
{
    struct Request {
        QString location, filter;
    };
    std::vector<Request> requests;
    // The chooser captures this by reference, so resetting it later turns the same chooser into
    // one that is cancelled.
    std::optional<QString> answer = QStringLiteral("/music/intro.mp3");
    // This stands in for the dialog, so the test sees exactly what the view would ask for and no
    // window opens.
    view.setFileChooser([&](QWidget* parent, const QString& location, const QString& filter) {
        EXPECT_EQ(parent, &window);
        requests.push_back({location, filter});
        return answer;
    });

    view.chooseAudioFile(5, "/music/last.wav", "Audio file |*.wav;*.mp3;*.mp2;*.mp1;*.aif;*.ogg");
    ASSERT_TRUE(wait_until([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests[0].location, "/music/last.wav");
    EXPECT_EQ(requests[0].filter, "Audio file (*.wav *.mp3 *.mp2 *.mp1 *.aif *.ogg)");
    // No second wait: the report has to follow in the same turn of the event loop in which the
    // chooser answered. The row number comes back with the path.
    EXPECT_EQ(actions.reports, std::vector<std::string>{"audioFileChosen 5 /music/intro.mp3"});

    answer.reset();
    view.chooseAudioFile(6, "/music", "Audio file |*.wav");
    ASSERT_TRUE(wait_until([&] { return requests.size() == 2; }));
    // The one report is still that of the first choice.
    EXPECT_EQ(actions.reports.size(), 1u) << "a cancelled choice reports nothing";
}

TEST(OpenAddress, AWebAddressStaysAndAnAddressWithoutSchemeIsAFileBesideTheProgram)
{
    // Absolute folders of this system: Windows's begin with a drive.
#ifdef _WIN32
    const QString root = QStringLiteral("C:");
#else
    const QString root;
#endif
    const QString folder = root + QStringLiteral("/opt/velmora/bin");
    // A relative address, with or without a subfolder, is taken from the program's folder; one
    // that is already absolute ignores that folder.
    const std::pair<QString, QUrl> cases[] = {
        {QStringLiteral("https://example.org/manual.pdf"), QUrl(QStringLiteral("https://example.org/manual.pdf"))},
        {QStringLiteral("user-manual.html"),
         QUrl::fromLocalFile(root + QStringLiteral("/opt/velmora/bin/user-manual.html"))},
        {QStringLiteral("docs/guide.html"),
         QUrl::fromLocalFile(root + QStringLiteral("/opt/velmora/bin/docs/guide.html"))},
        {root + QStringLiteral("/srv/manual.html"), QUrl::fromLocalFile(root + QStringLiteral("/srv/manual.html"))},
    };
    for (const auto& [address, url] : cases)
        EXPECT_EQ(QtConsoleView::resolveAddress(address, folder), url) << address.toStdString();

    // The part after '#' must stay a fragment of the address. Taken as part of the file name, it
    // would point to a file called "user-manual.html#updating".
    const QUrl part = QtConsoleView::resolveAddress(QStringLiteral("user-manual.html#updating"), folder);
    EXPECT_TRUE(part.isLocalFile());
    EXPECT_EQ(part.toLocalFile(), root + QStringLiteral("/opt/velmora/bin/user-manual.html"));
    EXPECT_EQ(part.fragment(), QStringLiteral("updating"));
}

TEST(QtFileFilter, TurnsTheFormsFilterIntoQtsWords)
{
    // The form's filter alternates descriptions and patterns between bars, with semicolons between
    // patterns. Qt wants the patterns in brackets separated by spaces, and ";;" between entries.
    // Blanks around the parts are dropped, and a filter without a bar passes unchanged.
    const std::vector<std::pair<std::string, QString>> cases = {
        {"Audio file |*.wav;*.mp3;*.mp2;*.mp1;*.aif;*.ogg", "Audio file (*.wav *.mp3 *.mp2 *.mp1 *.aif *.ogg)"},
        {"Wave|*.wav|All files|*.*", "Wave (*.wav);;All files (*.*)"},
        {"Text | *.txt ; *.cfg", "Text (*.txt *.cfg)"},
        {"*.wav", "*.wav"},
        {"", ""},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(QtConsoleView::qtFileFilter(filter), expected) << filter;
}

// The real dialog, closed by a timer as soon as it is up. Qt's own dialog,
// since a desktop's dialog (through a portal) cannot be driven from here.
class RealDialogTest : public ConsoleViewTest {
protected:
    // The attribute holds for the whole process, so the destructor switches it back for the tests
    // that follow.
    RealDialogTest() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true); }
    ~RealDialogTest() override { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }

    // Call this before asking for the file, so that the timer is already running when the dialog
    // appears. The callback is captured by value because the parameter is gone by the time the
    // timer fires.
    void closeDialogWhenOpen(const std::function<void(QFileDialog&)>& close)
    {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, close] {
            auto* dialog = window.findChild<QFileDialog*>();
            if (dialog && dialog->isVisible()) {
                // Stopped before the callback runs, so the dialog is closed once even if closing
                // it handles further events. The timer is inside its own signal here, hence
                // deleteLater instead of a plain delete.
                poll->stop();
                poll->deleteLater();
                close(*dialog);
            }
        });
        poll->start(20);
    }
};

TEST_F(RealDialogTest, TheDialogLeavesTheWorkingFolderAsItWas)
{
    QTemporaryDir music;
    QFile track(music.filePath("intro.wav"));
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.close();
    const QString workingFolder = QDir::currentPath();

    closeDialogWhenOpen([&](QFileDialog& dialog) {
        // Typed as the operator would; accepted without the dialog's own
        // existence check, which races with its folder being read.
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("intro.wav"));
        static_cast<QDialog&>(dialog).done(QDialog::Accepted);  // public as a QDialog
    });
    view.chooseAudioFile(2, music.path().toStdString(), "Audio file |*.wav");
    ASSERT_TRUE(wait_until([&] { return !actions.reports.empty(); }));
    // Only the bare name was typed, so the full path shows that it was completed with the folder
    // the dialog was opened in.
    EXPECT_EQ(actions.reports[0], "audioFileChosen 2 " + music.filePath("intro.wav").toStdString());
    EXPECT_EQ(QDir::currentPath(), workingFolder);

    // A cancelled dialog reports nothing that could be waited for, so the callback sets a flag
    // instead.
    bool closed = false;
    closeDialogWhenOpen([&](QFileDialog& dialog) {
        dialog.reject();
        closed = true;
    });
    view.chooseAudioFile(3, music.filePath("intro.wav").toStdString(), "Audio file |*.wav");
    ASSERT_TRUE(wait_until([&] { return closed; }));
    // Gives a report that was wrongly sent after the cancel the chance to arrive before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(actions.reports.size(), 1u);
    EXPECT_EQ(QDir::currentPath(), workingFolder);
}

}  // namespace
}  // namespace velmora::app::testing
