// "Edit moments…": the change-moment editor on a track made for the test,
// used with the keyboard and the mouse, its OK and Cancel, label files,
// the peak cache, names for a screen reader; and the window's button.

#include "app/change_moment_editor.h"
#include "app/main_window.h"
#include "app/tests/accessibility_walk.h"
#include "app/tests/window_test_support.h"
#include "app/tools/sample_tune.h"
#include "app/waveform_view.h"
#include "form/interface_languages.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace velmora::app::testing {
namespace {

using Moments = std::vector<double>;
using schedule::TextLanguage;

constexpr double kTrackSeconds = 20.0;

class ChangeMomentEditorTest : public ::testing::Test {
protected:
    ChangeMomentEditorTest()
    {
        track = folder.filePath(QStringLiteral("tune.wav")).toStdString();
        write_sample_tune(track, kTrackSeconds, {0, 4, 8, 12, 16}, 8000);
    }

    // Ten slides: eight moments, of rows 2..9; `cells` as the table holds them.
    std::unique_ptr<ChangeMomentEditor> open(std::vector<std::string> cells,
                                             TextLanguage language = TextLanguage::English, bool cached = true)
    {
        show::ChangeMomentSheet sheet{2, 10, track, std::move(cells)};
        auto editor = std::make_unique<ChangeMomentEditor>(
            sheet, language,
            cached ? std::filesystem::path(folder.filePath("cache").toStdString()) : std::filesystem::path());
        editor->setAcceptedCallback([this](int column, Moments moments) {
            acceptedColumn = column;
            accepted = std::move(moments);
        });
        editor->show();
        EXPECT_TRUE(editor->waitUntilReady(10000)) << editor->message().toStdString();
        return editor;
    }
    static std::vector<std::string> eightCells() { return {"1", "2", "4", "6", "8", "10", "12.5", "16"}; }

    template <typename T>
    static T* child(ChangeMomentEditor& editor, const char* name)
    {
        return editor.findChild<T*>(QString::fromLatin1(name));
    }
    static void key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(widget, key, modifiers);
    }

    QTemporaryDir folder;
    std::string track;
    std::optional<Moments> accepted;
    int acceptedColumn = 0;
};

TEST_F(ChangeMomentEditorTest, OpensOnTheTablesMomentsAndOkHandsTheNudgedOnesOver)
{
    auto editor = open(eightCells());
    EXPECT_EQ(editor->moments(), (Moments{1, 2, 4, 6, 8, 10, 12.5, 16}));
    EXPECT_EQ(editor->selectedMarker(), 0);
    auto* waveform = child<WaveformView>(*editor, "Waveform");
    ASSERT_TRUE(waveform->hasFocus());
    key(waveform, Qt::Key_Right);                     // +10 ms
    key(waveform, Qt::Key_Right, Qt::ShiftModifier);  // +100 ms
    key(waveform, Qt::Key_Down);                      // the next marker
    key(waveform, Qt::Key_Left, Qt::ShiftModifier);   // -100 ms
    EXPECT_EQ(editor->moments()[0], 1.11);
    EXPECT_EQ(editor->moments()[1], 1.9);
    auto* ok = child<QPushButton>(*editor, "Ok");
    ASSERT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(acceptedColumn, 2);
    EXPECT_EQ(*accepted, (Moments{1.11, 1.9, 4, 6, 8, 10, 12.5, 16}));
}

TEST_F(ChangeMomentEditorTest, CancelHandsNothingOver)
{
    auto editor = open(eightCells());
    key(child<WaveformView>(*editor, "Waveform"), Qt::Key_Delete);
    key(editor.get(), Qt::Key_Escape);
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_FALSE(accepted);
}

TEST_F(ChangeMomentEditorTest, MarkersAddedAtThePlayPositionDeletedUndoneAndRedone)
{
    auto editor = open({"3", "", "/tracks/a.wav", "9"});  // two rows without a moment
    auto* waveform = child<WaveformView>(*editor, "Waveform");
    auto* ok = child<QPushButton>(*editor, "Ok");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_NE(editor->status(), "");  // says how many are missing

    editor->setPlayPosition(5.5);
    key(waveform, Qt::Key_M);
    EXPECT_EQ(editor->moments(), (Moments{3, 5.5, 9}));
    EXPECT_EQ(editor->selectedMarker(), 1);
    key(waveform, Qt::Key_Delete);
    EXPECT_EQ(editor->moments(), (Moments{3, 9}));
    key(waveform, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->moments(), (Moments{3, 5.5, 9}));
    key(waveform, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->moments(), (Moments{3, 9}));
    key(waveform, Qt::Key_Z, Qt::ControlModifier);

    for (double at : {1.0, 2.0, 12.0, 13.0, 14.0})
        editor->setPlayPosition(at), key(waveform, Qt::Key_M);
    EXPECT_EQ(editor->moments(), (Moments{1, 2, 3, 5.5, 9, 12, 13, 14}));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(editor->status(), "");
    key(waveform, Qt::Key_M);  // every row has its moment
    EXPECT_EQ(editor->moments().size(), 8u);
    EXPECT_NE(editor->message(), "");
}

// The editor's own output is SDL's dummy one here, which plays in real
// time: the waits are for a device, with a bound, not a measurement.
TEST_F(ChangeMomentEditorTest, SpacePlaysFromTheMarkerAndMAddsOneWhereItPlays)
{
    auto editor = open({"3", "9"});
    auto* waveform = child<WaveformView>(*editor, "Waveform");
    key(waveform, Qt::Key_Space);  // from slide 2's moment, 3 s
    ASSERT_TRUE(wait_until([&] { return editor->playPosition() > 3.2; })) << editor->message().toStdString();
    key(waveform, Qt::Key_M);
    key(waveform, Qt::Key_Space);  // stops
    ASSERT_EQ(editor->moments().size(), 3u);
    EXPECT_GT(editor->moments()[1], 3.2);
    EXPECT_LT(editor->moments()[1], 9.0);
    EXPECT_EQ(editor->selectedMarker(), 1);
}

TEST_F(ChangeMomentEditorTest, TheListChoosesAndNudgesAndNamesEachMarker)
{
    auto editor = open(eightCells());
    auto* list = child<QListWidget>(*editor, "Markers");
    list->setFocus();
    ASSERT_EQ(list->count(), 8);
    EXPECT_EQ(list->item(6)->text(), "Slide 8 at 12.500 s");
    key(list, Qt::Key_Down);
    key(list, Qt::Key_Down);
    EXPECT_EQ(editor->selectedMarker(), 2);
    key(list, Qt::Key_Right);
    EXPECT_EQ(editor->moments()[2], 4.01);
    EXPECT_EQ(list->item(2)->text(), "Slide 4 at 4.010 s");
    EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(ChangeMomentEditorTest, ATypedTimeMovesTheMarkerWithinItsNeighbours)
{
    auto editor = open(eightCells());
    editor->selectMarker(3);
    auto* time = child<QLineEdit>(*editor, "Time");
    EXPECT_EQ(time->text(), "6");
    time->setFocus();
    time->selectAll();
    QTest::keyClicks(time, "0:07,25");
    key(time, Qt::Key_Return);  // sets the time, the dialog stays open
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->moments()[3], 7.25);
    time->selectAll();
    QTest::keyClicks(time, "99");
    key(time, Qt::Key_Return);
    EXPECT_EQ(editor->moments()[3], 8.0);  // not past slide 6's moment
    time->selectAll();
    QTest::keyClicks(time, "soon");
    key(time, Qt::Key_Return);
    EXPECT_EQ(editor->moments()[3], 8.0);
    EXPECT_TRUE(editor->message().contains("soon"));
    EXPECT_FALSE(accepted);
}

TEST_F(ChangeMomentEditorTest, AMarkerDraggedWithTheMouseStopsAtItsNeighbourAndUndoesAsOne)
{
    auto editor = open(eightCells());
    auto* waveform = child<WaveformView>(*editor, "Waveform");
    const int y = waveform->height() / 2;
    QTest::mousePress(waveform, Qt::LeftButton, {}, QPoint(waveform->xOf(4.0), y));
    EXPECT_EQ(editor->selectedMarker(), 2);
    QTest::mouseMove(waveform, QPoint(waveform->xOf(5.0), y));
    QTest::mouseMove(waveform, QPoint(waveform->xOf(7.5), y));
    QTest::mouseRelease(waveform, Qt::LeftButton, {}, QPoint(waveform->xOf(7.5), y));
    EXPECT_EQ(editor->moments()[2], 6.0);  // held at slide 5's moment
    key(waveform, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->moments()[2], 4.0);

    // A press away from the markers sets the play position.
    QTest::mouseClick(waveform, Qt::LeftButton, {}, QPoint(waveform->xOf(14.0), y));
    EXPECT_NEAR(editor->playPosition(), 14.0, kTrackSeconds / waveform->width());
}

TEST_F(ChangeMomentEditorTest, LabelFilesGoOutAndComeIn)
{
    auto editor = open(eightCells());
    const QString labels = folder.filePath(QStringLiteral("labels.txt"));
    ASSERT_TRUE(editor->exportLabels(labels));
    std::ifstream in(labels.toStdString(), std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), show::audacity_labels({1, 2, 4, 6, 8, 10, 12.5, 16}));

    auto other = open({});
    ASSERT_TRUE(other->importLabels(labels));
    EXPECT_EQ(other->moments(), editor->moments());

    std::ofstream(labels.toStdString(), std::ios::binary | std::ios::trunc) << "1\t1\ta\n2\tlater\tb\n";
    EXPECT_FALSE(other->importLabels(labels));
    EXPECT_TRUE(other->message().contains("line 2")) << other->message().toStdString();
    std::ofstream(labels.toStdString(), std::ios::binary | std::ios::trunc)
        << "1\t1\n2\t2\n3\t3\n4\t4\n5\t5\n6\t6\n7\t7\n8\t8\n9\t9\n";
    EXPECT_FALSE(other->importLabels(labels));
    EXPECT_EQ(other->moments(), editor->moments());
    EXPECT_FALSE(other->importLabels(folder.filePath("missing.txt")));
}

TEST_F(ChangeMomentEditorTest, TheSecondOpenOfATrackTakesItsPeaksFromTheCache)
{
    auto first = open(eightCells());
    EXPECT_FALSE(first->peaksFromCache());
    first.reset();
    auto second = open(eightCells());
    EXPECT_TRUE(second->peaksFromCache());
    auto uncached = open(eightCells(), TextLanguage::English, false);
    EXPECT_FALSE(uncached->peaksFromCache());
}

TEST_F(ChangeMomentEditorTest, ATrackThatCannotBeReadSaysSoAndOkStaysOff)
{
    show::ChangeMomentSheet sheet{1, 10, folder.filePath("missing.wav").toStdString(), {}};
    ChangeMomentEditor editor(sheet, TextLanguage::Dutch, {});
    EXPECT_FALSE(editor.waitUntilReady(10000));
    EXPECT_TRUE(editor.message().startsWith("Het geluidsspoor kan niet worden gelezen"))
        << editor.message().toStdString();
    EXPECT_FALSE(child<QPushButton>(editor, "Ok")->isEnabled());
}

TEST_F(ChangeMomentEditorTest, EveryControlHasANameInBothLanguages)
{
    for (TextLanguage language : {TextLanguage::English, TextLanguage::Dutch}) {
        auto editor = open(eightCells(), language);
        EXPECT_EQ(describe_unnamed_controls(editor.get()), QString()) << int(language);
        EXPECT_NE(child<WaveformView>(*editor, "Waveform")->accessibleDescription(), "");
    }
    auto dutch = open(eightCells(), TextLanguage::Dutch);
    EXPECT_EQ(child<QListWidget>(*dutch, "Markers")->item(0)->text(), "Dia 2 op 1.000 s");
    EXPECT_EQ(dutch->windowTitle(), "Wisselmomenten, modus C");
}

// The window's part: the button, its state, and what it asks the engine.
class EditorActions final : public OperatorActions {
public:
    void click(const std::string&) override {}
    void select(const std::string&, int) override {}
    void setChecked(const std::string&, bool) override {}
    void typeText(const std::string&, const std::string&) override {}
    void audioFileChosen(int, const std::string&) override {}
    void afterHandled(std::function<void()> done) override { done(); }
    void endNow() override {}
    void readChangeMoments(std::function<void(show::ChangeMomentSheet)> open) override { open(sheet); }
    void storeChangeMoments(int column, std::vector<double> moments) override { stored.emplace_back(column, moments); }

    show::ChangeMomentSheet sheet;
    std::vector<std::pair<int, Moments>> stored;
};

TEST_F(ChangeMomentEditorTest, TheWindowsButtonOpensTheEditorInModeCWithATrack)
{
    form::FormModel form;
    MainWindow window(form);
    EditorActions actions;
    actions.sheet = {1, 10, track, eightCells()};
    window.setActions(&actions);
    window.setPeakCacheFolder(folder.filePath("cache").toStdString());
    QPushButton* button = window.changeMomentButton();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->accessibleName(), "Edit change moments");

    form.at("Button5").enabled = true;  // mode C
    window.apply(form);
    EXPECT_FALSE(button->isEnabled());  // no track yet
    form.at("Edit1").text = "tune.wav";
    window.apply(form);
    EXPECT_TRUE(button->isEnabled());
    for (const form::TranslatedText& text : form::translated_texts())
        form.at(text.control).text = text.dutch;
    window.apply(form);
    EXPECT_EQ(button->accessibleName(), "Wisselmomenten bewerken");

    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    ChangeMomentEditor* editor = window.changeMomentEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->waitUntilReady(10000));
    EXPECT_EQ(editor->windowTitle(), "Wisselmomenten, modus C");
    editor->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.changeMomentEditor(), nullptr);
    ASSERT_EQ(actions.stored.size(), 1u);
    EXPECT_EQ(actions.stored[0].first, 1);
    EXPECT_EQ(actions.stored[0].second, (Moments{1, 2, 4, 6, 8, 10, 12.5, 16}));

    form.at("GroupBox2").enabled = false;  // a show runs
    window.apply(form);
    EXPECT_FALSE(button->isEnabled());
}

}  // namespace
}  // namespace velmora::app::testing
