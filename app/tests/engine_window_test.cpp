// The window together with the real engine on its own thread and the
// simulated viewer: what the operator sees after start-up, and a click that
// travels all the way to the viewer's lamp.

#include "app/engine_actions.h"
#include "app/qt_console_view.h"
#include "app/silent_audio_library.h"
#include "app/tests/window_test_support.h"
#include "console/engine_host.h"
#include "device/backends.h"
#include "device/simulated_viewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace velmora::app::testing {
namespace {

// The program's wiring, with the viewer in a temporary file and the
// configuration file looked for in an empty working folder.
class EngineWindowTest : public ::testing::Test {
protected:
    // The path is built from folder, which works because folder is declared before viewerFile.
    EngineWindowTest() : viewerFile(folder.filePath("viewer.state").toStdString())
    {
        // The working folder belongs to the whole process, so it is remembered here and put back
        // in the destructor.
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    ~EngineWindowTest() override
    {
        engine.reset();  // stops the engine before the window it renders into
        // This runs before the members are destroyed, so the temporary folder is no longer the
        // working folder when it is removed; Windows would refuse to delete it otherwise.
        QDir::setCurrent(previousFolder);
    }

    // Brings up the audio library, the engine and the actions in the order in which they refer to
    // one another, and returns once the form made by FormCreate is on the window. Tests that need
    // the viewer in a certain state set it through a viewer object of their own on the same file.
    void start(bool audioOutputOpens = true)
    {
        audio = std::make_unique<SilentAudioLibrary>(audioOutputOpens);
        // The lambda carries its own copy of the path, so whatever thread runs it reads nothing
        // from the fixture.
        const std::string file = viewerFile;
        engine = std::make_unique<console::EngineHost>(
            [file](Clock& clock) { return device::bind_simulated_viewer(file, clock); }, *audio, view);
        actions = std::make_unique<EngineActions>(*engine, window);
        window.setActions(actions.get());
        engine->post([](console::Console& console) { console.FormCreate(); });
        bool started = false;
        // A marker that follows the start-up through both queues: the engine takes it after
        // FormCreate, then passes it to the window's thread behind the forms published so far.
        // When the flag is set, those forms have been shown. The flag is written and read on the
        // window's thread, so it needs no lock.
        engine->post([&](console::Console&) { view.onWindowThread([&] { started = true; }); });
        ASSERT_TRUE(wait_until([&] { return started; }));
    }

    QString shown(const std::string& name) { return shown_text(window.control(name)); }

    // Members are destroyed in reverse order, so the folder goes last, after everything that may
    // still use the files in it. The window likewise outlives the view that refers to it.
    QTemporaryDir folder;
    QString previousFolder;
    std::string viewerFile;
    SteadyClock clock;
    MainWindow window;
    QtConsoleView view{window};
    std::unique_ptr<SilentAudioLibrary> audio;
    std::unique_ptr<console::EngineHost> engine;
    std::unique_ptr<EngineActions> actions;
};

TEST_F(EngineWindowTest, ClosingTheWindowAgainDuringAReturnToZeroEndsItAtOnceWithTheMotorOff)
{
    SteadyClock viewerClock;
    // A second viewer object on the state file that the engine's simulated viewer also uses, so
    // the test can set up and watch the device without going through the engine.
    device::SimulatedViewer viewer(viewerFile, viewerClock);
    start();
    viewer.reset(21, 1);  // a return to zero of 12 s
    window.showCentred();
    QTest::mouseClick(qobject_cast<QPushButton*>(window.control("Button8")), Qt::LeftButton);
    // Closing earlier could catch the engine before it has started to move, and then nothing would
    // have to be cut short.
    ASSERT_TRUE(wait_until([&] { return viewer.state().motor; }, 60));

    window.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible()) << "the first close waits for the return to zero";
    EXPECT_TRUE(viewer.state().motor);
    // The second close is what ends the movement; the window disappears only after the engine has
    // come out of its handler.
    window.close();
    ASSERT_TRUE(wait_until([&] { return !window.isVisible(); }, 60));
    // One reading for the three checks, so they speak of the same moment. The motor being off
    // would also be true after a finished return, which is why atZero has to be false as well.
    const device::ViewerState state = viewer.state();
    EXPECT_FALSE(state.motor);
    EXPECT_FALSE(state.atZero) << "the return to zero was cut short";
    EXPECT_FALSE(state.lamp);
}

TEST_F(EngineWindowTest, AfterStartUpTheWindowShowsTheDefaults)
{
    start();
    EXPECT_EQ(window.windowTitle(), "Velmora 3D slide viewer control");
    EXPECT_EQ(shown("Label19"), "Show stopped");
    const std::vector<std::pair<std::string, QString>> readOuts = {
        {"Edit23", "0"}, {"Edit26", "1"}, {"Edit22", "0"}, {"Edit25", "0"}, {"Edit24", "-"}};
    for (const auto& [name, text] : readOuts)
        EXPECT_EQ(shown(name), text) << name;
    EXPECT_EQ(shown("ComboBox3"), "$0378 (LPT1)");
    // Every list shows a chosen item, never an empty box.
    for (QComboBox* list : window.findChildren<QComboBox*>())
        EXPECT_GE(list->currentIndex(), 1) << list->objectName().toStdString();
    for (int row = 1; row <= form::kTrackRows; ++row)
        EXPECT_EQ(shown("Edit" + std::to_string(row)), "") << row;
    // The working folder holds no configuration file, and a first start without one must not bring
    // up a message.
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

TEST_F(EngineWindowTest, AnAudioOutputThatCannotBeOpenedIsReportedAndTheStartUpGoesOn)
{
    // start() itself fails unless the marker behind FormCreate gets through, so passing it shows
    // that the start-up did not wait for the operator to close the box.
    start(/*audioOutputOpens=*/false);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = window.findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->text(), "Error initializing audio!\n(Error code: 2)");
    EXPECT_EQ(shown("Edit24"), "-");
}

TEST_F(EngineWindowTest, LampOnLightsTheViewersLamp)
{
    start();
    device::SimulatedViewer viewer(viewerFile, clock);
    ASSERT_FALSE(viewer.state().lamp);
    // The click returns before the engine has acted on it, so the lamp has to be waited for. It is
    // read from the state file, past the window and the engine.
    qobject_cast<QPushButton*>(window.control("Button3"))->click();
    EXPECT_TRUE(wait_until([&] { return viewer.state().lamp; }));

    qobject_cast<QPushButton*>(window.control("Button4"))->click();
    EXPECT_TRUE(wait_until([&] { return !viewer.state().lamp; }));
}

TEST_F(EngineWindowTest, ASelectionReachesTheEngineAndComesBackAsItsForm)
{
    start();
    auto* list = qobject_cast<QComboBox*>(window.control("ComboBox8"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);  // the empty item: the engine takes language 1 instead
    // Home selects item 0 at once on the window's side; only the form coming back from the engine
    // can turn it into 1.
    EXPECT_TRUE(wait_until([&] { return list->currentIndex() == 1; }));
}

// What the window shows of every control: text, selection, tick, enabled.
std::map<std::string, QString> window_state(MainWindow& window)
{
    std::map<std::string, QString> state;
    // A fresh form serves only as the list of control names; its values are not used.
    const form::FormModel names;
    for (const auto& [name, control] : names.controls) {
        if (QWidget* widget = window.control(name)) {
            // The parts are joined with bars, so a list reads for example "Mode D|on|4": text,
            // enabled, index. A name that is neither a widget nor a menu item gets no entry.
            QString shown = shown_text(widget) + (widget->isEnabled() ? "|on" : "|off");
            if (auto* list = qobject_cast<QComboBox*>(widget))
                shown += "|" + QString::number(list->currentIndex());
            if (auto* box = qobject_cast<QCheckBox*>(widget))
                shown += box->isChecked() ? "|ticked" : "|clear";
            state[name] = shown;
        } else if (QAction* item = window.menuItem(name)) {
            state[name] = item->text();
        }
    }
    return state;
}

TEST_F(EngineWindowTest, AConfigurationSavedFromTheWindowReadsBackIdenticallyAfterARestart)
{
    start();
    // Uses key presses rather than setCurrentIndex, so the choice takes the road of an operator's
    // selection.
    auto choose = [&](const std::string& name, int key) {
        auto* list = qobject_cast<QComboBox*>(window.control(name));
        list->setFocus();
        QTest::keyClick(list, static_cast<Qt::Key>(key));
    };
    choose("ComboBox1", Qt::Key_End);  // the 21-slide model
    choose("ComboBox2", Qt::Key_End);  // 21 slides
    choose("ComboBox4", Qt::Key_End);  // mode D
    window.menuItem("MenuItem9")->trigger();
    qobject_cast<QCheckBox*>(window.control("CheckBox1"))->setChecked(false);
    // The language and the mode must have come back from the engine before saving, or the state
    // compared later could be a mix of old and new.
    ASSERT_TRUE(wait_until([&] { return shown("Label1") == "Viewer modus" && shown("ComboBox4") == "Mode D"; }));
    window.menuItem("MenuItem3")->trigger();
    const QString file = folder.filePath(QStringLiteral("Velmora_viewer.cfg"));
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(file); }));
    // The file can exist before its contents are written, so the test also waits for the language
    // entry: the name on one line, the value 2 on the next.
    ASSERT_TRUE(wait_until([&] {
        QFile saved(file);
        return saved.open(QIODevice::ReadOnly) && saved.readAll().contains("Display_language\r\n2\r\n");
    }));
    const std::map<std::string, QString> saved = window_state(window);
    EXPECT_TRUE(saved.at("ComboBox1").endsWith("|4")) << saved.at("ComboBox1").toStdString();
    // Item 0 is empty, so the index equals the number of slides: 21 slides is index 21.
    EXPECT_TRUE(saved.at("ComboBox2").endsWith("|21")) << saved.at("ComboBox2").toStdString();
    EXPECT_TRUE(saved.at("ComboBox4").endsWith("|4")) << saved.at("ComboBox4").toStdString();

    // The program's next start in the same folder, in a window of its own.
    MainWindow again;
    QtConsoleView againView(again);
    SilentAudioLibrary againAudio(true);
    {
        // This engine gets an empty port library instead of the viewer; the test is about the
        // configuration, not the device. The block ends the engine before the window's state is
        // read and before the view and audio library it refers to go away.
        console::EngineHost againEngine([](Clock&) { return device::PortLibrary{}; }, againAudio, againView);
        EngineActions againActions(againEngine, again);
        again.setActions(&againActions);
        againEngine.post([](console::Console& console) { console.FormCreate(); });
        bool started = false;
        againEngine.post([&](console::Console&) { againView.onWindowThread([&] { started = true; }); });
        ASSERT_TRUE(wait_until([&] { return started; }));
    }
    std::map<std::string, QString> restored = window_state(again);
    // The whole map is compared, so a control that differs in text, selection, tick or enabled
    // state fails the test, even one the configuration does not name.
    EXPECT_EQ(restored, saved);
}

}  // namespace
}  // namespace velmora::app::testing

namespace velmora::app::testing {
namespace {

// The engine's copy of a field comes back after every letter; the letters
// still land where the operator types them.
TEST_F(EngineWindowTest, TypingIntoARowFieldKeepsTheCaretWhereTheOperatorTypes)
{
    start();
    auto* edit = qobject_cast<QLineEdit*>(window.control("Edit3"));
    ASSERT_NE(edit, nullptr);
    window.show();
    window.activateWindow();
    // Key presses and the caret depend on the field really having the focus, which it can only get
    // in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    for (const char letter : std::string("abcdef")) {
        QTest::keyClick(edit, letter);
        // Until the engine has handled the letter and its form is shown.
        bool caughtUp = false;
        // The same marker as in start(), sent after each letter, so the form with that letter is
        // shown before the next one is typed. Typing all six at once could hide a caret that
        // jumps.
        engine->post([&](console::Console&) { view.onWindowThread([&] { caughtUp = true; }); });
        ASSERT_TRUE(wait_until([&] { return caughtUp; }));
        QCoreApplication::processEvents();
    }
    // If each returning form put the caret back at the start, every letter would land in front of
    // the others and the field would read "fedcba".
    EXPECT_EQ(edit->text(), "abcdef");
    EXPECT_EQ(edit->cursorPosition(), 6);
}

}  // namespace
}  // namespace velmora::app::testing
