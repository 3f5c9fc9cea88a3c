#include "app/change_moment_editor.h"

#include "app/dialog_texts.h"
#include "app/waveform_view.h"
#include "core/utf8_names.h"
#include "show/number_text.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora::app {

namespace {

// The dialog's words; '&' marks a mnemonic, unique within each language.
struct EditorTexts {
    const char* title;
    const char* track;  // "Language %1: %2"
    const char* waveform;
    const char* waveformHelp;
    const char* reading;
    const char* progress;
    const char* cannotRead;
    const char* shownStretch;
    const char* markers;
    const char* marker;  // "Slide %1 at %2 s"
    const char* time;
    const char* setTime;
    const char* badTime;
    const char* play;
    const char* playFrom;
    const char* playAround;
    const char* stop;
    const char* add;
    const char* remove;
    const char* undo;
    const char* redo;
    const char* importLabels;
    const char* exportLabels;
    const char* zoomIn;
    const char* zoomOut;
    const char* incomplete;  // "%1 of %2 …"
    const char* full;
    const char* noMoments;
    const char* tooMany;
    const char* noStartTime;
    const char* noEndTime;
    const char* endBeforeStart;
    const char* cannotOpen;
    const char* cannotWrite;
    const char* imported;
    const char* exported;
    const char* labelFiles;
    const char* cannotPlay;
    const char* message;
    const char* ok;
    const char* cancel;
};

constexpr EditorTexts kEnglish = {
    "Change moments, mode C",
    "Language %1: %2",
    "Sound track",
    "Left and right arrows move the selected marker by 10 ms, with Shift by 100 ms; up and down choose a "
    "marker; M adds one at the play position; Delete removes it; Space plays from it; plus and minus zoom.",
    "Reading the track\u2026",
    "Reading the track",
    "The track cannot be read: %1",
    "Stretch shown",
    "&List of markers",
    "Slide %1 at %2 s",
    "&Time (seconds)",
    "&Set",
    "Not a time: \u201c%1\u201d. Type seconds such as 12.5, or minutes and seconds such as 1:02.5.",
    "&Play",
    "Play &from marker",
    "Play a&round marker",
    "St&op",
    "Add at play position (&M)",
    "&Delete marker",
    "&Undo",
    "R&edo",
    "&Import labels\u2026",
    "E&xport labels\u2026",
    "&Zoom in",
    "Zoom out",
    "%1 of the %2 slides from slide 2 on have a moment: add the others before OK.",
    "Every slide has its moment: delete one before adding another.",
    "This show has no change moments: it needs three slides or more.",
    "Not imported: the file has %1 labels, and this show has room for %2.",
    "Not imported: line %1 starts with no time in seconds.",
    "Not imported: line %1 has no end time in seconds.",
    "Not imported: the label of line %1 ends before it starts.",
    "Cannot read %1",
    "Cannot write %1",
    "%1 moments imported.",
    "%1 moments exported.",
    "Audacity labels (*.txt);;All files (*)",
    "Cannot play the track: %1",
    "Message",
    "OK",
    "Cancel",
};

constexpr EditorTexts kDutch = {
    "Wisselmomenten, modus C",
    "Taal %1: %2",
    "Geluidsspoor",
    "Pijl links en rechts verschuiven de gekozen markering 10 ms, met Shift 100 ms; pijl omhoog en omlaag kiezen "
    "een markering; M voegt er een toe bij de afspeelpositie; Delete verwijdert haar; spatie speelt af vanaf haar; "
    "plus en min zoomen.",
    "Het geluidsspoor wordt gelezen\u2026",
    "Geluidsspoor lezen",
    "Het geluidsspoor kan niet worden gelezen: %1",
    "Getoond deel",
    "&Lijst van markeringen",
    "Dia %1 op %2 s",
    "&Tijd (seconden)",
    "&Instellen",
    "Geen tijd: \u201c%1\u201d. Typ seconden zoals 12.5, of minuten en seconden zoals 1:02.5.",
    "&Afspelen",
    "Afspelen &vanaf markering",
    "Afspelen &rond markering",
    "&Stoppen",
    "Toevoegen bij afspeelpositie (&M)",
    "Markering ver&wijderen",
    "&Ongedaan maken",
    "Opnie&uw",
    "Labels im&porteren\u2026",
    "Labels e&xporteren\u2026",
    "In&zoomen",
    "Uitzoomen",
    "%1 van de %2 dia's vanaf dia 2 hebben een moment: voeg de andere toe voor OK.",
    "Elke dia heeft zijn moment: verwijder er een voordat u een nieuwe toevoegt.",
    "Deze voorstelling heeft geen wisselmomenten: daarvoor zijn drie dia's of meer nodig.",
    "Niet ge\u00efmporteerd: het bestand bevat %1 labels, en deze voorstelling heeft plaats voor %2.",
    "Niet ge\u00efmporteerd: regel %1 begint niet met een tijd in seconden.",
    "Niet ge\u00efmporteerd: regel %1 heeft geen eindtijd in seconden.",
    "Niet ge\u00efmporteerd: het label van regel %1 eindigt voordat het begint.",
    "Kan %1 niet lezen",
    "Kan %1 niet schrijven",
    "%1 momenten ge\u00efmporteerd.",
    "%1 momenten ge\u00ebxporteerd.",
    "Audacity-labels (*.txt);;Alle bestanden (*)",
    "Kan het geluidsspoor niet afspelen: %1",
    "Melding",
    "OK",
    "Annuleren",
};

const EditorTexts& texts_of(schedule::TextLanguage language)
{
    return texts_in(language, kEnglish, kDutch);
}

QString seconds_text(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

// The track's file name, as the rows of the console show it.
QString file_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\:");
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

constexpr double kSmallNudge = 0.010;
constexpr double kLargeNudge = 0.100;
constexpr double kAroundMarker = 1.0;  // seconds before and after: two in all
constexpr double kNarrowestView = 2.0;
constexpr int kPollMs = 40;

}  // namespace

ChangeMomentEditor::ChangeMomentEditor(show::ChangeMomentSheet sheet, schedule::TextLanguage language,
                                       std::filesystem::path peakCacheFolder, QWidget* parent)
    : QDialog(parent),
      sheet_(std::move(sheet)),
      language_(language),
      peakCacheFolder_(std::move(peakCacheFolder))
{
    setObjectName(QStringLiteral("ChangeMomentEditor"));
    buildControls();
    std::optional<waveform::PeakCache> cache;
    if (!peakCacheFolder_.empty())
        cache.emplace(peakCacheFolder_);
    job_ = std::make_unique<waveform::PeakJob>(sheet_.trackPath, std::move(cache));
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &ChangeMomentEditor::poll);
    timer_->start(kPollMs);
    poll();
}

ChangeMomentEditor::~ChangeMomentEditor() = default;

void ChangeMomentEditor::buildControls()
{
    const EditorTexts& t = texts_of(language_);
    setWindowTitle(text(t.title));
    setAccessibleName(text(t.title));
    auto* layout = new QVBoxLayout(this);

    auto* track = new QLabel(text(t.track).arg(sheet_.column).arg(file_name(sheet_.trackPath)), this);
    track->setTextFormat(Qt::PlainText);
    layout->addWidget(track);

    waveform_ = new WaveformView(this);
    waveform_->setObjectName(QStringLiteral("Waveform"));
    waveform_->setAccessibleName(text(t.waveform));
    waveform_->setAccessibleDescription(text(t.waveformHelp));
    waveform_->setToolTip(text(t.waveformHelp));
    waveform_->setPlaceholder(text(t.reading));
    waveform_->installEventFilter(this);
    waveform_->onPress = [this](int x) { pressOnWaveform(x); };
    waveform_->onDrag = [this](int x) { dragOnWaveform(x); };
    waveform_->onRelease = [this] { releaseOnWaveform(); };
    layout->addWidget(waveform_, 1);

    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName(QStringLiteral("Stretch"));
    scroll_->setAccessibleName(text(t.shownStretch));
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int ms) { scrollTo(ms / 1000.0); });
    layout->addWidget(scroll_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setAccessibleName(text(t.progress));
    progress_->setRange(0, 1000);
    layout->addWidget(progress_);

    auto makeButton = [this](const char* words, const char* name, auto handler) {
        auto* button = new QPushButton(text(words), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(plain(words));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    auto* playing = new QHBoxLayout;
    play_ = makeButton(t.play, "Play", [this] { play(cursor_, std::nullopt); });
    playFrom_ = makeButton(t.playFrom, "PlayFromMarker", [this] {
        if (edit_ && selected_ >= 0)
            play(edit_->moments()[std::size_t(selected_)], std::nullopt);
    });
    playAround_ = makeButton(t.playAround, "PlayAroundMarker", [this] {
        if (edit_ && selected_ >= 0) {
            const double at = edit_->moments()[std::size_t(selected_)];
            play(at - kAroundMarker, at + kAroundMarker);
        }
    });
    stop_ = makeButton(t.stop, "Stop", [this] { stopPlaying(); });
    zoomIn_ = makeButton(t.zoomIn, "ZoomIn", [this] { zoom(0.5); });
    zoomOut_ = makeButton(t.zoomOut, "ZoomOut", [this] { zoom(2.0); });
    for (QPushButton* button : {play_, playFrom_, playAround_, stop_})
        playing->addWidget(button);
    playing->addStretch();
    playing->addWidget(zoomIn_);
    playing->addWidget(zoomOut_);
    layout->addLayout(playing);

    auto* editing = new QGridLayout;
    auto* listLabel = new QLabel(text(t.markers), this);
    markerList_ = new QListWidget(this);
    markerList_->setObjectName(QStringLiteral("Markers"));
    markerList_->setAccessibleName(plain(t.markers));
    markerList_->setMinimumHeight(120);
    markerList_->installEventFilter(this);
    listLabel->setBuddy(markerList_);
    connect(markerList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != selected_) {
            selected_ = row;
            refresh();
        }
    });
    editing->addWidget(listLabel, 0, 0);
    editing->addWidget(markerList_, 1, 0, 5, 1);

    auto* timeLabel = new QLabel(text(t.time), this);
    timeEdit_ = new QLineEdit(this);
    timeEdit_->setObjectName(QStringLiteral("Time"));
    timeEdit_->setAccessibleName(plain(t.time));
    timeLabel->setBuddy(timeEdit_);
    setTime_ = makeButton(t.setTime, "SetTime", [this] { setTypedTime(); });
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(timeEdit_);
    timeRow->addWidget(setTime_);
    editing->addLayout(timeRow, 1, 1);
    add_ = makeButton(t.add, "AddMarker", [this] { addAtPlayPosition(); });
    delete_ = makeButton(t.remove, "DeleteMarker", [this] { deleteSelected(); });
    undo_ = makeButton(t.undo, "Undo", [this] { undo(); });
    redo_ = makeButton(t.redo, "Redo", [this] { redo(); });
    import_ = makeButton(t.importLabels, "ImportLabels", [this] { chooseImport(); });
    export_ = makeButton(t.exportLabels, "ExportLabels", [this] { chooseExport(); });
    auto* markerRow = new QHBoxLayout;
    markerRow->addWidget(add_);
    markerRow->addWidget(delete_);
    markerRow->addStretch();
    editing->addLayout(markerRow, 2, 1);
    auto* undoRow = new QHBoxLayout;
    undoRow->addWidget(undo_);
    undoRow->addWidget(redo_);
    undoRow->addStretch();
    editing->addLayout(undoRow, 3, 1);
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(import_);
    labelRow->addWidget(export_);
    labelRow->addStretch();
    editing->addLayout(labelRow, 4, 1);
    editing->setColumnStretch(1, 1);
    layout->addLayout(editing);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setAccessibleName(text(t.message));
    layout->addWidget(status_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setAccessibleName(text(t.message));
    layout->addWidget(message_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(text(t.ok));
    buttons_->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Ok"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(text(t.cancel));
    buttons_->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &ChangeMomentEditor::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &ChangeMomentEditor::reject);
    layout->addWidget(buttons_);

    // Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y) anywhere but in the time field, which
    // undoes its own typing.
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    connect(undoKey, &QShortcut::activated, this, [this] { undo(); });
    auto* redoKey = new QShortcut(QKeySequence::Redo, this);
    connect(redoKey, &QShortcut::activated, this, [this] { redo(); });

    resize(820, 560);
    refresh(false);
    waveform_->setFocus();
}

bool ChangeMomentEditor::waitUntilReady(int ms)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QCoreApplication::processEvents();
        poll();  // takes what the job found, peaks or its failure
        if (job_->done() || waited.elapsed() >= ms)
            return ready();
        QThread::msleep(2);
    }
}

void ChangeMomentEditor::poll()
{
    if (!edit_ && job_) {
        progress_->setValue(int(job_->progress() * 1000));
        if (job_->done()) {
            if (const std::optional<waveform::Peaks>& peaks = job_->result().peaks) {
                startEditing(*peaks);
            } else if (!job_->result().cancelled) {
                const QString why =
                    text(texts_of(language_).cannotRead).arg(QString::fromStdString(job_->result().message));
                waveform_->setPlaceholder(why);
                showMessage(why);
                progress_->hide();
            }
        }
    }
    bool playing = false;
    if (preview_) {
        const std::optional<double> position = preview_->position();
        playing = position.has_value();
        if (position)
            cursor_ = *position;
        waveform_->setPlayPosition(cursor_);
        const std::string error = preview_->error();
        if (!error.empty() && message_->text().isEmpty())
            showMessage(text(texts_of(language_).cannotPlay).arg(QString::fromStdString(error)));
    }
    // Nothing left to watch once the peaks are in (or failed) and nothing
    // plays: play() starts the timer again.
    if ((!job_ || job_->done()) && !playing)
        timer_->stop();
}

void ChangeMomentEditor::startEditing(const waveform::Peaks& peaks)
{
    peaks_ = peaks;
    const int capacity = std::max(sheet_.slideCount - 2, 0);
    edit_.emplace(peaks_->seconds(), capacity, show::moments_from_cells(sheet_.momentCells));
    selected_ = edit_->moments().empty() ? -1 : 0;
    progress_->hide();
    waveform_->setPeaks(&*peaks_);
    waveform_->setView(0.0, std::max(peaks_->seconds(), 0.001));
    waveform_->setPlayPosition(cursor_);
    refresh(false);
    if (capacity == 0)
        showMessage(text(texts_of(language_).noMoments));
}

std::vector<double> ChangeMomentEditor::moments() const
{
    return edit_ ? edit_->moments() : std::vector<double>{};
}

QString ChangeMomentEditor::message() const
{
    return message_->text();
}

QString ChangeMomentEditor::status() const
{
    return status_->text();
}

void ChangeMomentEditor::showMessage(const QString& words)
{
    message_->setText(words);
}

void ChangeMomentEditor::selectMarker(int index)
{
    if (edit_ && index >= 0 && index < int(edit_->moments().size())) {
        selected_ = index;
        refresh();
    }
}

void ChangeMomentEditor::setPlayPosition(double seconds)
{
    cursor_ = edit_ ? std::clamp(seconds, 0.0, edit_->trackSeconds()) : std::max(seconds, 0.0);
    waveform_->setPlayPosition(cursor_);
}

void ChangeMomentEditor::refresh(bool follow)
{
    const EditorTexts& t = texts_of(language_);
    const bool editing = edit_.has_value();
    const std::vector<double> moments = this->moments();
    if (selected_ >= int(moments.size()))
        selected_ = int(moments.size()) - 1;
    const bool marker = selected_ >= 0;

    {
        const QSignalBlocker blocker(markerList_);
        markerList_->clear();
        for (int i = 0; i < int(moments.size()); ++i)
            markerList_->addItem(
                text(t.marker).arg(show::ChangeMomentEdit::slideOf(i)).arg(seconds_text(moments[std::size_t(i)])));
        markerList_->setCurrentRow(selected_);
    }
    waveform_->setMarkers(moments, selected_);
    if (marker && !timeEdit_->hasFocus())
        timeEdit_->setText(QString::fromStdString(show::moment_text(moments[std::size_t(selected_)])));

    for (QWidget* control :
         {static_cast<QWidget*>(markerList_), static_cast<QWidget*>(timeEdit_), static_cast<QWidget*>(setTime_),
          static_cast<QWidget*>(play_), static_cast<QWidget*>(stop_), static_cast<QWidget*>(import_),
          static_cast<QWidget*>(zoomIn_), static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(scroll_)})
        control->setEnabled(editing);
    playFrom_->setEnabled(editing && marker);
    playAround_->setEnabled(editing && marker);
    delete_->setEnabled(editing && marker);
    add_->setEnabled(editing && !edit_->complete());
    undo_->setEnabled(editing && edit_->canUndo());
    redo_->setEnabled(editing && edit_->canRedo());
    export_->setEnabled(editing && !moments.empty());
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(editing && edit_->complete());
    status_->setText(editing && !edit_->complete() && edit_->capacity() > 0
                         ? text(t.incomplete).arg(moments.size()).arg(edit_->capacity())
                         : QString());

    if (!editing)
        return;
    // The scroll bar spans what lies outside the view, in milliseconds.
    const double length = edit_->trackSeconds();
    const double span = std::min(waveform_->viewSpan(), std::max(length, 0.001));
    if (follow && marker) {
        const double at = moments[std::size_t(selected_)];
        if (at < waveform_->viewStart() || at > waveform_->viewStart() + span)
            scrollTo(at - span / 2);
    }
    const QSignalBlocker blocker(scroll_);
    scroll_->setRange(0, int(std::lround(std::max(length - span, 0.0) * 1000)));
    scroll_->setPageStep(int(std::lround(span * 1000)));
    scroll_->setSingleStep(std::max(1, int(std::lround(span * 100))));
    scroll_->setValue(int(std::lround(waveform_->viewStart() * 1000)));
}

void ChangeMomentEditor::scrollTo(double startSeconds)
{
    if (!edit_)
        return;
    const double span = waveform_->viewSpan();
    waveform_->setView(std::clamp(startSeconds, 0.0, std::max(edit_->trackSeconds() - span, 0.0)), span);
    const QSignalBlocker blocker(scroll_);
    scroll_->setValue(int(std::lround(waveform_->viewStart() * 1000)));
}

void ChangeMomentEditor::zoom(double factor)
{
    if (!edit_)
        return;
    const double length = std::max(edit_->trackSeconds(), 0.001);
    const double span = std::clamp(waveform_->viewSpan() * factor, std::min(kNarrowestView, length), length);
    // Around the selected marker, or the play position when none is.
    const double centre = selected_ >= 0 ? edit_->moments()[std::size_t(selected_)] : cursor_;
    waveform_->setView(0.0, span);
    scrollTo(centre - span / 2);
    refresh(false);
}

void ChangeMomentEditor::nudgeSelected(double seconds)
{
    if (edit_ && selected_ >= 0 && edit_->nudge(selected_, seconds))
        refresh();
}

void ChangeMomentEditor::addAtPlayPosition()
{
    if (!edit_)
        return;
    // The position of this instant, not of the last poll.
    if (const std::optional<double> playing = preview_ ? preview_->position() : std::nullopt)
        cursor_ = *playing;
    if (const std::optional<int> added = edit_->add(cursor_)) {
        selected_ = *added;
        showMessage(QString());
        refresh();
    } else if (edit_->capacity() > 0) {
        showMessage(text(texts_of(language_).full));
    }
}

void ChangeMomentEditor::deleteSelected()
{
    if (edit_ && selected_ >= 0 && edit_->remove(selected_))
        refresh();
}

void ChangeMomentEditor::setTypedTime()
{
    if (!edit_)
        return;
    const QString typed = timeEdit_->text();
    const std::optional<double> seconds = show::parse_typed_seconds(typed.toStdString());
    if (!seconds) {
        showMessage(text(texts_of(language_).badTime).arg(typed));
        return;
    }
    showMessage(QString());
    if (selected_ >= 0)
        edit_->move(selected_, *seconds);
    else if (const std::optional<int> added = edit_->add(*seconds))
        selected_ = *added;
    timeEdit_->clearFocus();  // shows the marker's time as it came out
    refresh();
    timeEdit_->setFocus();
}

void ChangeMomentEditor::undo()
{
    if (edit_ && edit_->undo())
        refresh();
}

void ChangeMomentEditor::redo()
{
    if (edit_ && edit_->redo())
        refresh();
}

void ChangeMomentEditor::play(double from, std::optional<double> to)
{
    if (!edit_)
        return;
    if (!preview_)
        preview_ = std::make_unique<waveform::TrackPreview>();
    showMessage(QString());
    cursor_ = std::clamp(from, 0.0, edit_->trackSeconds());
    preview_->play(sheet_.trackPath, cursor_, to);
    waveform_->setPlayPosition(cursor_);
    timer_->start(kPollMs);
}

void ChangeMomentEditor::stopPlaying()
{
    if (preview_)
        preview_->stop();
}

void ChangeMomentEditor::pressOnWaveform(int x)
{
    if (!edit_)
        return;
    dragged_ = waveform_->markerNear(x);
    if (dragged_ >= 0) {
        selected_ = dragged_;
        edit_->beginDrag();
        refresh(false);
    } else {
        stopPlaying();
        setPlayPosition(waveform_->secondsAt(x));
    }
}

void ChangeMomentEditor::dragOnWaveform(int x)
{
    if (!edit_ || dragged_ < 0)
        return;
    edit_->dragTo(dragged_, waveform_->secondsAt(x));
    refresh(false);
}

void ChangeMomentEditor::releaseOnWaveform()
{
    if (!edit_ || dragged_ < 0)
        return;
    edit_->endDrag();
    dragged_ = -1;
    refresh(false);
}

bool ChangeMomentEditor::importLabels(const QString& path)
{
    const EditorTexts& t = texts_of(language_);
    if (!edit_)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(text(t.cannotOpen).arg(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    const show::LabelReading reading = show::read_audacity_labels(std::string_view(bytes.data(), bytes.size()));
    if (reading.error) {
        using Kind = show::LabelError::Kind;
        const char* words = reading.error->kind == Kind::NoStartTime ? t.noStartTime
                            : reading.error->kind == Kind::NoEndTime ? t.noEndTime
                                                                     : t.endBeforeStart;
        showMessage(text(words).arg(reading.error->line));
        return false;
    }
    if (!edit_->replaceAll(reading.moments)) {
        showMessage(text(t.tooMany).arg(reading.moments.size()).arg(edit_->capacity()));
        return false;
    }
    selected_ = edit_->moments().empty() ? -1 : 0;
    showMessage(text(t.imported).arg(reading.moments.size()));
    refresh();
    return true;
}

bool ChangeMomentEditor::exportLabels(const QString& path)
{
    const EditorTexts& t = texts_of(language_);
    const std::string labels = show::audacity_labels(moments());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(labels.data(), qint64(labels.size())) != qint64(labels.size()) || !file.flush()) {
        showMessage(text(t.cannotWrite).arg(path));
        return false;
    }
    showMessage(text(t.exported).arg(moments().size()));
    return true;
}

void ChangeMomentEditor::chooseImport()
{
    const EditorTexts& t = texts_of(language_);
    const QString path = QFileDialog::getOpenFileName(this, plain(t.importLabels), QString(), text(t.labelFiles));
    if (!path.isEmpty())
        importLabels(path);
}

void ChangeMomentEditor::chooseExport()
{
    const EditorTexts& t = texts_of(language_);
    const QString path = QFileDialog::getSaveFileName(this, plain(t.exportLabels), QString(), text(t.labelFiles));
    if (!path.isEmpty())
        exportLabels(path);
}

void ChangeMomentEditor::accept()
{
    if (!edit_ || !edit_->complete())
        return;
    stopPlaying();
    if (accepted_)
        accepted_(sheet_.column, edit_->moments());
    QDialog::accept();
}

bool ChangeMomentEditor::handleEditingKey(QKeyEvent* event, bool fromList)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        nudgeSelected(shift ? -kLargeNudge : -kSmallNudge);
        return true;
    case Qt::Key_Right:
        nudgeSelected(shift ? kLargeNudge : kSmallNudge);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (fromList)
            return false;  // the list moves its own selection
        selectMarker(selected_ + (event->key() == Qt::Key_Up ? -1 : 1));
        return true;
    case Qt::Key_M:
        addAtPlayPosition();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelected();
        return true;
    case Qt::Key_Space:
        if (preview_ && preview_->position())
            stopPlaying();
        else
            playFrom_->click();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(0.5);
        return true;
    case Qt::Key_Minus:
        zoom(2.0);
        return true;
    default:
        return false;
    }
}

bool ChangeMomentEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == waveform_ || watched == markerList_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers plainKeys = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (plainKeys == Qt::NoModifier && handleEditingKey(key, watched == markerList_))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ChangeMomentEditor::keyPressEvent(QKeyEvent* event)
{
    // Enter in the time field sets the time, rather than pressing OK.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && timeEdit_->hasFocus()) {
        setTypedTime();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace velmora::app
