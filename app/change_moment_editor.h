#pragma once
// "Edit moments…": the change moments of a mode-C track seen on its
// waveform and nudged into place. The markers of rows 2..n-1, numbered by
// the slide they bring, are dragged with the mouse, moved with the arrow
// keys (10 ms, 100 ms with Shift), typed, added at the play position (M)
// and deleted, with undo and redo; stretches of the track are played on the
// editor's own output; Audacity label files come in and go out. OK hands
// the moments to the engine, which stores them as the recording does;
// Cancel changes nothing. The dialog draws and forwards: the markers are
// show::ChangeMomentEdit's, the peaks and the listening waveform/'s.

#include "schedule/scheduler.h"
#include "show/change_moment_edit.h"
#include "waveform/peak_job.h"
#include "waveform/track_preview.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTimer;

namespace velmora::app {

class WaveformView;

class ChangeMomentEditor : public QDialog {
public:
    // Edits `sheet` (its track must be set); the peaks are kept in
    // `peakCacheFolder` (none when empty); the texts are in `language`.
    ChangeMomentEditor(show::ChangeMomentSheet sheet, schedule::TextLanguage language,
                       std::filesystem::path peakCacheFolder, QWidget* parent = nullptr);
    ~ChangeMomentEditor() override;

    // OK: the column and its moments, for the engine to store.
    void setAcceptedCallback(std::function<void(int column, std::vector<double> moments)> accepted)
    {
        accepted_ = std::move(accepted);
    }

    // Whether the peaks are there (from the cache or decoded) and editing can begin.
    bool ready() const { return edit_.has_value(); }
    // Waits (handling events) until ready or failed, at most `ms`.
    bool waitUntilReady(int ms);
    bool peaksFromCache() const { return job_ && job_->done() && job_->fromCache(); }

    std::vector<double> moments() const;
    int selectedMarker() const { return selected_; }
    void selectMarker(int index);
    // The message of the last action under the markers ("" for none), and
    // what OK still waits for ("" when nothing).
    QString message() const;
    QString status() const;

    // The label file at `path` replaces the markers, or the message says why not.
    bool importLabels(const QString& path);
    bool exportLabels(const QString& path);
    // Where M adds a marker and "Play" starts: the play position while the
    // track plays, otherwise where it stopped or was clicked.
    double playPosition() const { return cursor_; }
    void setPlayPosition(double seconds);

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void poll();
    void startEditing(const waveform::Peaks& peaks);
    // Shows the markers anew after a change; `follow` brings the selected one into view.
    void refresh(bool follow = true);
    void showMessage(const QString& text);
    bool handleEditingKey(QKeyEvent* event, bool fromList);

    void nudgeSelected(double seconds);
    void addAtPlayPosition();
    void deleteSelected();
    void setTypedTime();
    void undo();
    void redo();
    void play(double from, std::optional<double> to);
    void stopPlaying();
    void zoom(double factor);
    void scrollTo(double startSeconds);
    void pressOnWaveform(int x);
    void dragOnWaveform(int x);
    void releaseOnWaveform();
    void chooseImport();
    void chooseExport();

    show::ChangeMomentSheet sheet_;
    schedule::TextLanguage language_;
    std::filesystem::path peakCacheFolder_;
    std::function<void(int, std::vector<double>)> accepted_;

    std::unique_ptr<waveform::PeakJob> job_;
    std::optional<waveform::Peaks> peaks_;
    std::optional<show::ChangeMomentEdit> edit_;
    std::unique_ptr<waveform::TrackPreview> preview_;
    int selected_ = -1;
    int dragged_ = -1;
    double cursor_ = 0.0;

    WaveformView* waveform_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* markerList_ = nullptr;
    QLineEdit* timeEdit_ = nullptr;
    QPushButton* setTime_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* playFrom_ = nullptr;
    QPushButton* playAround_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* message_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace velmora::app
