#include "app/main_window.h"

#include "app/change_moment_editor.h"
#include "app/console_widgets.h"
#include "app/dialog_texts.h"
#include "core/utf8_names.h"
#include "form/interface_languages.h"
#ifdef VELMORA_OPENING_HOURS_DIALOG
#include "app/opening_hours_dialog.h"
#endif

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora::app {

using form::ControlKind;
using form::ControlState;

namespace {

// Where every control stands: top-level controls in the window's client
// area, the others inside their group box. Listed in the order the operator
// reads them, which is also the order of tabbing.
struct Placement {
    std::string name;
    QRect rect;
};

constexpr int kTrackRowsTop = 52;
constexpr int kEditHeight = 21;
constexpr int kListHeight = 22;
constexpr int kButtonHeight = 25;

std::vector<Placement> window_layout()
{
    std::vector<Placement> layout = {
        {"Label19", {8, 12, 260, 28}},
        {"Image22", {674, 8, 50, 40}},

        // GroupBox1 "Action": a column of buttons, the read-outs beside it.
        {"GroupBox1", {7, 56, 312, 216}},
        {"Button2", {8, 20, 88, kButtonHeight}},
        {"Button6", {8, 48, 88, kButtonHeight}},
        {"Button1", {8, 76, 88, kButtonHeight}},
        {"Button3", {8, 104, 88, kButtonHeight}},
        {"Button4", {8, 132, 88, kButtonHeight}},
        {"Button8", {8, 160, 96, kButtonHeight}},
        {"Label12", {112, 20, 82, kEditHeight}},
        {"Edit23", {196, 20, 44, kEditHeight}},
        {"Label20", {112, 46, 82, kEditHeight}},
        {"Edit26", {196, 46, 44, kEditHeight}},
        {"Label13", {112, 72, 82, kEditHeight}},
        {"Edit22", {196, 72, 52, kEditHeight}},
        {"Label11", {251, 72, 58, kEditHeight}},
        {"Label16", {112, 98, 82, kEditHeight}},
        {"Edit25", {196, 98, 52, kEditHeight}},
        {"Label17", {251, 98, 58, kEditHeight}},
        {"Label14", {112, 126, 40, 17}},
        {"ScrollBar1", {152, 126, 152, 17}},
        {"Edit24", {112, 150, 187, kEditHeight}},

        // GroupBox2 "Configuration": one row per setting, the selector at
        // the right edge. The group reaches below the client area, so its
        // rows end well above the window's bottom edge.
        {"GroupBox2", {7, 288, 312, 336}},
        {"Label1", {8, 20, 80, kListHeight}},
        {"ComboBox1", {88, 20, 216, kListHeight}},
        {"Label2", {8, 48, 200, kListHeight}},
        {"ComboBox2", {234, 48, 70, kListHeight}},
        {"Label3", {8, 76, 180, kListHeight}},
        {"ComboBox3", {194, 76, 110, kListHeight}},
        {"Label4", {8, 104, 200, kListHeight}},
        {"ComboBox4", {214, 104, 90, kListHeight}},
        {"Label5", {8, 132, 220, kListHeight}},
        {"ComboBox5", {234, 132, 70, kListHeight}},
        {"Label6", {8, 160, 220, kListHeight}},
        {"ComboBox6", {234, 160, 70, kListHeight}},
        {"Label18", {8, 188, 220, kListHeight}},
        {"ComboBox9", {234, 188, 70, kListHeight}},
        {"Label15", {8, 216, 220, kListHeight}},
        {"CheckBox1", {280, 216, 24, kListHeight}},
        {"Label21", {8, 246, 296, 20}},
        {"Button5", {8, 268, 110, kButtonHeight}},
        {"Button9", {124, 268, 96, kButtonHeight}},

        // GroupBox3 "Sound track configuration": a heading row, then the
        // 21 slide rows. This group too reaches below the client area; the
        // last row ends just above the window's bottom edge.
        {"GroupBox3", {319, 56, 408, 568}},
        {"Label9", {6, 16, 52, 32}},
        {"Label10", {112, 20, 106, kListHeight}},
        {"ComboBox8", {222, 20, 52, kListHeight}},
        {"Button7", {325, 18, 75, kButtonHeight}},
        {"Label8", {4, kTrackRowsTop, 32, 20 * MainWindow::kTrackRowPitch + 22}},
    };
    for (int row = 1; row <= form::kTrackRows; ++row) {
        const int y = kTrackRowsTop + (row - 1) * MainWindow::kTrackRowPitch;
        const std::string n = std::to_string(row);
        layout.push_back({"Edit" + n, {40, y, 306, 22}});
        layout.push_back({"SpeedButton" + n, {349, y, 24, 22}});
        layout.push_back({"Image" + n, {378, y, 22, 22}});
    }
    return layout;
}

// The menu bar's items, each top-level item with its items, left to right.
const std::vector<std::pair<std::string, std::vector<std::string>>>& menu_layout()
{
    static const std::vector<std::pair<std::string, std::vector<std::string>>> menus = {
        {"Settings", {"MenuItem3", "MenuItem1"}},
        {"MenuItem2", {"MenuItem8", "MenuItem9"}},
        {"MenuItem4", {"MenuItem5", "MenuItem6", "MenuItem7"}},
    };
    return menus;
}

// The labels that name a control: each is its control's buddy, so that a
// screen reader reads the label's text as the control's name (Qt would
// otherwise read the title of the group the control stands in).
const std::pair<const char*, const char*> kControlLabels[] = {
    {"Label12", "Edit23"},    {"Label20", "Edit26"},    {"Label13", "Edit22"},   {"Label16", "Edit25"},
    {"Label14", "Edit24"},    {"Label1", "ComboBox1"},  {"Label2", "ComboBox2"}, {"Label3", "ComboBox3"},
    {"Label4", "ComboBox4"},  {"Label5", "ComboBox5"},  {"Label6", "ComboBox6"}, {"Label18", "ComboBox9"},
    {"Label15", "CheckBox1"}, {"Label10", "ComboBox8"},
};

// The labels that say more of a control that has a name already: a unit
// after a read-out, a heading over buttons. Their text is that control's
// accessible description.
const std::pair<const char*, const char*> kDescribingLabels[] = {
    {"Label11", "Edit22"},
    {"Label17", "Edit25"},
    {"Label21", "Button5"},
    {"Label21", "Button9"},
};

// The names of the sound-track row's controls, which have no label of
// their own but the row's number.
struct RowNames {
    const char* track;
    const char* choose;
    const char* play;
};
constexpr RowNames kEnglishRowNames{"Slide %1 sound track", "Choose audio file for slide %1", "Play slide %1"};
constexpr RowNames kDutchRowNames{"Geluidsspoor dia %1", "Audiobestand kiezen voor dia %1", "Dia %1 afspelen"};

QString plain_text(const std::string& text)
{
    // The form's texts break lines the Windows way.
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Buttons, check boxes and menus take '&' as a mnemonic; the form's texts mean it literally.
QString literal_text(const std::string& text)
{
    return plain_text(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Colours are numbers the way the form designer writes them: 0x00BBGGRR.
QColor form_colour(std::uint32_t colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QFont pixel_font(const char* family, int pixelSize, bool bold = false)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

bool is_read_out(const ControlState& state)
{
    // The edit boxes of the "Action" group only display the show's state.
    return state.kind == ControlKind::Edit && state.parent == "GroupBox1";
}

void set_line_text(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    if (!edit->hasFocus()) {
        edit->setText(text);
        edit->setCursorPosition(0);  // a long path shows its beginning
        return;
    }
    // The operator is typing into it: the caret and the selection stay where
    // they were (as far as the new text reaches), or the next letter would
    // land at the start.
    const int caret = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = edit->selectionLength();
    edit->setText(text);
    const int length = int(text.size());
    if (selectionStart >= 0 && selectionStart < length) {
        const int end = std::min(selectionStart + selectionLength, length);
        // The caret stays at whichever end of the selection it was.
        if (caret == selectionStart)
            edit->setSelection(end, selectionStart - end);
        else
            edit->setSelection(selectionStart, end - selectionStart);
    } else {
        edit->setCursorPosition(std::min(caret, length));
    }
}

void set_items(QComboBox* list, const std::vector<std::string>& items)
{
    bool same = list->count() == int(items.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->itemText(i).toStdString() == items[std::size_t(i)];
    if (same)
        return;
    list->clear();
    for (const std::string& item : items)
        list->addItem(QString::fromStdString(item));
}

}  // namespace

MainWindow::MainWindow(const form::FormModel& design, QWidget* parent) : QMainWindow(parent), latest_(design)
{
    setObjectName(QStringLiteral("Form1"));
    setFont(pixel_font("Arial", 12));
    setWindowIcon(QIcon(logo_picture(QSize(64, 52))));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    buildMenu(design);
    buildControls(design);
    buildScheduleItems();
    connectLabels();
    apply(design);

    // A single border: the window keeps the size of its client area and menu.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void MainWindow::buildControls(const form::FormModel& design)
{
    std::set<std::string> placed;
    for (const Placement& place : window_layout()) {
        const auto found = design.controls.find(place.name);
        if (found == design.controls.end())
            throw std::logic_error("the window places " + place.name + ", which the form does not have");
        const ControlState& state = found->second;
        QWidget* parent = state.parent.empty() ? centralWidget() : widgets_.at(state.parent);
        QWidget* widget = createControl(place.name, state, parent);
        widget->setObjectName(QString::fromStdString(place.name));
        widget->setGeometry(place.rect);
        widgets_[place.name] = widget;
        connectControl(place.name, widget);
        placed.insert(place.name);
    }
    for (const auto& [name, state] : design.controls) {
        if (state.kind != ControlKind::MenuItem && !placed.count(name))
            throw std::logic_error("the form has " + name + ", which the window does not place");
    }
    buildChangeMomentItems();
}

void MainWindow::buildChangeMomentItems()
{
    // The window's own button, right of the recording's two in the
    // "Configuration" group: disabled with the group while a show runs.
    changeMomentButton_ = new QPushButton(widgets_.at("GroupBox2"));
    changeMomentButton_->setObjectName(QStringLiteral("EditMoments"));
    changeMomentButton_->setGeometry(QRect(226, 268, 78, kButtonHeight));
    changeMomentButton_->setFont(pixel_font("Arial", 11));
    connect(changeMomentButton_, &QPushButton::clicked, this, &MainWindow::openChangeMomentEditor);
    // In the tab order after the recording's buttons.
    setTabOrder(widgets_.at("Button9"), changeMomentButton_);
}

void MainWindow::updateChangeMomentItems()
{
    const bool dutch = interfaceLanguage() == schedule::TextLanguage::Dutch;
    changeMomentButton_->setText(dutch ? QStringLiteral("Bewerken\u2026") : QStringLiteral("Edit\u2026"));
    changeMomentButton_->setAccessibleName(dutch ? QStringLiteral("Wisselmomenten bewerken")
                                                 : QStringLiteral("Edit change moments"));
    changeMomentButton_->setToolTip(changeMomentButton_->accessibleName());
    // Mode C (which alone enables the recording) and a track in row 1 of
    // the selected column: the engine checks both again when it is pressed.
    const form::ControlState* recording = latest_.find("Button5");
    const form::ControlState* track = latest_.find("Edit1");
    changeMomentButton_->setEnabled(recording && recording->enabled && track && !track->text.empty());
}

ChangeMomentEditor* MainWindow::changeMomentEditor() const
{
    return changeMomentEditor_;
}

void MainWindow::openChangeMomentEditor()
{
    if (!actions_ || changeMomentEditor_)
        return;
    actions_->readChangeMoments([this](show::ChangeMomentSheet sheet) {
        if (sheet.trackPath.empty() || changeMomentEditor_)
            return;
        std::filesystem::path cache = peakCacheFolder_;
        if (cache.empty()) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            if (!folder.isEmpty())
                cache = path_from_utf8(folder.toStdString()) / "peaks";
        }
        auto* editor = new ChangeMomentEditor(std::move(sheet), interfaceLanguage(), cache, this);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->setAcceptedCallback([this](int column, std::vector<double> moments) {
            if (actions_)
                actions_->storeChangeMoments(column, std::move(moments));
        });
        changeMomentEditor_ = editor;
        editor->open();
    });
}

QWidget* MainWindow::createControl(const std::string& name, const ControlState& state, QWidget* parent)
{
    switch (state.kind) {
    case ControlKind::GroupBox:
        return new QGroupBox(parent);
    case ControlKind::Button:
        return new QPushButton(parent);
    case ControlKind::SpeedButton: {
        auto* button = new QToolButton(parent);
        button->setAutoRaise(true);  // flat
        // Reached with Tab, not taken by a click, which leaves the focus
        // where the operator was.
        button->setFocusPolicy(Qt::TabFocus);
        press_on_enter(button);
        return button;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(is_read_out(state));
        return edit;
    }
    case ControlKind::ComboBox: {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        list->setItemDelegate(new FixedHeightItemDelegate(15, list));
        if (name == "ComboBox1")
            list->setFont(pixel_font("Arial", 11));  // the viewer models' long names fit whole
        return list;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(parent);
        box->setLayoutDirection(Qt::RightToLeft);
        return box;
    }
    case ControlKind::ScrollBar: {
        auto* bar = new QScrollBar(Qt::Horizontal, parent);
        bar->setPageStep(0);
        // It shows the track's progress; dragging it would move nothing.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->setFocusPolicy(Qt::NoFocus);
        return bar;
    }
    case ControlKind::Image: {
        if (name == "Image22") {
            auto* logo = new QLabel(parent);
            logo->setPixmap(logo_picture(QSize(50, 40)));
            return logo;
        }
        return new PictureButton(play_picture(), parent);
    }
    case ControlKind::Label: {
        QLabel* label = nullptr;
        if (name == "Label8") {
            label = new PitchedLinesLabel(kTrackRowPitch, parent);
            label->setFont(pixel_font("Arial Narrow", 20));
        } else {
            label = new QLabel(parent);
        }
        label->setTextFormat(Qt::PlainText);
        if (name == "Label19")
            label->setFont(pixel_font("Arial Black", 16, true));
        if (name == "Label9") {
            label->setFont(pixel_font("Arial", 11));
            label->setWordWrap(true);  // the language sets give it on one line
        }
        return label;
    }
    case ControlKind::MenuItem:
        break;
    }
    throw std::logic_error("no widget for control " + name);
}

void MainWindow::connectControl(const std::string& name, QWidget* widget)
{
    auto report = [this](auto action) {
        if (actions_)
            action(*actions_);
    };
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !qobject_cast<QCheckBox*>(widget)) {
        connect(button, &QAbstractButton::clicked, this,
                [=, this] { report([&](OperatorActions& a) { a.click(name); }); });
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // clicked() comes from the operator only, never from setChecked().
        connect(box, &QCheckBox::clicked, this, [=, this](bool checked) {
            report([&](OperatorActions& a) { a.setChecked(name, checked); });
            noteUserChange(name);
        });
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        connect(list, &QComboBox::activated, this, [=, this](int index) {
            report([&](OperatorActions& a) { a.select(name, index); });
            noteUserChange(name);
        });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !edit->isReadOnly()) {
        connect(edit, &QLineEdit::textEdited, this, [=, this](const QString& text) {
            report([&](OperatorActions& a) { a.typeText(name, text.toStdString()); });
            noteUserChange(name);
        });
    }
}

namespace {

// A control of the layout tables, which must exist in the form.
const form::ControlState& designed(const form::FormModel& design, const std::string& name)
{
    if (const form::ControlState* control = design.find(name))
        return *control;
    throw std::logic_error("the form has no control " + name);
}

}  // namespace

void MainWindow::buildMenu(const form::FormModel& design)
{
    for (const auto& [topName, itemNames] : menu_layout()) {
        QMenu* menu = menuBar()->addMenu(literal_text(designed(design, topName).text));
        menu->setObjectName(QString::fromStdString(topName));
        menu->menuAction()->setObjectName(QString::fromStdString(topName));
        menuItems_[topName] = menu->menuAction();
        for (const std::string& name : itemNames) {
            if (designed(design, name).parent != topName)
                throw std::logic_error("menu item " + name + " does not belong to " + topName);
            QAction* item = menu->addAction(literal_text(designed(design, name).text));
            item->setObjectName(QString::fromStdString(name));
            connect(item, &QAction::triggered, this, [this, name] {
                if (actions_)
                    actions_->click(name);
            });
            menuItems_[name] = item;
        }
    }
    for (const auto& [name, state] : design.controls) {
        if (state.kind == ControlKind::MenuItem && !menuItems_.count(name))
            throw std::logic_error("the form has menu item " + name + ", which the menu bar lacks");
    }
}

void MainWindow::connectLabels()
{
    for (const auto& [label, control] : kControlLabels)
        static_cast<QLabel*>(widgets_.at(label))->setBuddy(widgets_.at(control));
}

void MainWindow::nameTrackRows(schedule::TextLanguage language)
{
    if (namedRowsLanguage_ == language)
        return;
    namedRowsLanguage_ = language;
    const RowNames& names = texts_in(language, kEnglishRowNames, kDutchRowNames);
    for (int row = 1; row <= form::kTrackRows; ++row) {
        const std::string n = std::to_string(row);
        widgets_.at("Edit" + n)->setAccessibleName(QString::fromUtf8(names.track).arg(row));
        widgets_.at("SpeedButton" + n)->setAccessibleName(QString::fromUtf8(names.choose).arg(row));
        widgets_.at("Image" + n)->setAccessibleName(QString::fromUtf8(names.play).arg(row));
    }
}

void MainWindow::buildScheduleItems()
{
    scheduleReadout_ = new QLabel(centralWidget());
    scheduleReadout_->setObjectName(QStringLiteral("ScheduleReadout"));
    scheduleReadout_->setTextFormat(Qt::PlainText);
    scheduleReadout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scheduleReadout_->setFont(pixel_font("Arial", 13, true));
    // Right of the status caption, up to the logo.
    scheduleReadout_->setGeometry(QRect(320, 12, 346, 22));
    scheduleReadout_->hide();
#ifdef VELMORA_OPENING_HOURS_DIALOG
    // After the form's own items, which the form model fixes.
    QMenu* settings = findChild<QMenu*>(QStringLiteral("Settings"));
    settings->addSeparator();
    openingHoursItem_ = settings->addAction(QString());
    openingHoursItem_->setObjectName(QStringLiteral("OpeningHours"));
    connect(openingHoursItem_, &QAction::triggered, this, &MainWindow::openOpeningHours);
#endif
}

schedule::TextLanguage MainWindow::interfaceLanguage() const
{
    // The form tells its language by its texts: the Settings menu's title
    // differs between the two sets.
    for (const form::TranslatedText& text : form::translated_texts()) {
        if (text.control.view() != "Settings")
            continue;
        const form::ControlState* settings = latest_.find("Settings");
        return settings && settings->text == text.dutch ? schedule::TextLanguage::Dutch
                                                        : schedule::TextLanguage::English;
    }
    return schedule::TextLanguage::English;
}

void MainWindow::setScheduleReadout(const QString& text)
{
    if (scheduleReadout_->text() != text)
        scheduleReadout_->setText(text);
    scheduleReadout_->setVisible(!text.isEmpty());
}

void MainWindow::openOpeningHours()
{
#ifdef VELMORA_OPENING_HOURS_DIALOG
    const std::filesystem::path folder = exhibitFolder_.empty() ? std::filesystem::current_path() : exhibitFolder_;
    auto* dialog = new OpeningHoursDialog(folder, interfaceLanguage(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSavedCallback([this] {
        if (onOpeningHoursSaved_)
            onOpeningHoursSaved_();
    });
    dialog->open();
#endif
}

void MainWindow::apply(const form::FormModel& form)
{
    apply(form::FormChanges::everything(form));
}

void MainWindow::apply(const form::FormChanges& changes)
{
    if (changes.caption)
        latest_.caption = *changes.caption;
    for (const auto& [name, state] : changes.controls)
        if (ControlState* control = latest_.find(name))
            *control = state;
    latest_.clearChanges();  // the window's copy is published to nobody
    const form::FormModel& form = latest_;
    // The window's own items speak the form's language.
    const bool dutch = interfaceLanguage() == schedule::TextLanguage::Dutch;
    nameTrackRows(interfaceLanguage());
    scheduleReadout_->setAccessibleName(dutch ? QStringLiteral("Openingstijden") : QStringLiteral("Opening hours"));
    if (openingHoursItem_)
        openingHoursItem_->setText(dutch ? QStringLiteral("&Openingstijden\u2026")
                                         : QStringLiteral("&Opening hours\u2026"));
    if (windowTitle() != QString::fromStdString(form.caption))
        setWindowTitle(QString::fromStdString(form.caption));
    for (const auto& [name, state] : changes.controls) {
        if (state.kind == ControlKind::MenuItem)
            applyMenuItem(name, state);
        else if (widgets_.count(name))
            applyControl(name, state);
    }
    updateChangeMomentItems();
}

void MainWindow::applyMenuItem(const std::string& name, const ControlState& state)
{
    const auto found = menuItems_.find(name);
    if (found == menuItems_.end())
        return;
    QAction* item = found->second;
    const QSignalBlocker blocker(item);
    item->setText(literal_text(state.text));
    item->setEnabled(state.enabled);
}

void MainWindow::applyControl(const std::string& name, const ControlState& state)
{
    QWidget* widget = widgets_.at(name);
    const QSignalBlocker blocker(widget);
    widget->setEnabled(state.enabled);
    if (pendingUserChanges_.count(name))
        return;  // the operator's own change is still on its way

    const QString text = plain_text(state.text);
    switch (state.kind) {
    case ControlKind::GroupBox:
        static_cast<QGroupBox*>(widget)->setTitle(literal_text(state.text));
        break;
    case ControlKind::Button:
    case ControlKind::SpeedButton:
        static_cast<QAbstractButton*>(widget)->setText(literal_text(state.text));
        break;
    case ControlKind::Edit:
        set_line_text(static_cast<QLineEdit*>(widget), text);
        break;
    case ControlKind::ComboBox: {
        auto* list = static_cast<QComboBox*>(widget);
        set_items(list, state.items);
        list->setCurrentIndex(state.itemIndex < list->count() ? state.itemIndex : -1);
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(literal_text(state.text));
        box->setChecked(state.checked);
        break;
    }
    case ControlKind::ScrollBar: {
        auto* bar = static_cast<QScrollBar*>(widget);
        bar->setRange(state.min, state.max);
        bar->setValue(state.position);
        break;
    }
    case ControlKind::Label: {
        auto* label = static_cast<QLabel*>(widget);
        if (label->text() != text) {
            label->setText(text);
            for (const auto& [describing, control] : kDescribingLabels)
                if (name == describing)
                    widgets_.at(control)->setAccessibleDescription(text);
        }
        const bool filled = state.color != form::kColorNone;
        label->setAutoFillBackground(filled);
        if (filled) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, form_colour(state.color));
            label->setPalette(palette);
        }
        if (name == "Label19")
            label->adjustSize();  // the fill hugs the text, as a status lamp
        break;
    }
    case ControlKind::Image:
    case ControlKind::MenuItem:
        break;
    }
}

void MainWindow::noteUserChange(const std::string& name)
{
    if (!actions_)
        return;
    ++pendingUserChanges_[name];
    actions_->afterHandled([this, name] {
        auto found = pendingUserChanges_.find(name);
        if (found == pendingUserChanges_.end() || --found->second > 0)
            return;
        pendingUserChanges_.erase(found);
        // Show what the engine made of it (a list may refuse the empty item).
        if (const auto control = latest_.controls.find(name); control != latest_.controls.end())
            applyControl(name, control->second);
    });
}

QWidget* MainWindow::control(const std::string& name) const
{
    const auto found = widgets_.find(name);
    return found == widgets_.end() ? nullptr : found->second;
}

QAction* MainWindow::menuItem(const std::string& name) const
{
    const auto found = menuItems_.find(name);
    return found == menuItems_.end() ? nullptr : found->second;
}

void MainWindow::showCentred()
{
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the console ends the program, message boxes still open or
    // not: once the engine has finished the handler that runs (a return to
    // zero, say), so that the viewer is left as the handler leaves it. The
    // window stays until then; closing it again ends the handler at once.
    if (!actions_) {
        event->accept();
        QCoreApplication::quit();
        return;
    }
    event->ignore();
    if (closeRequested_) {
        actions_->endNow();
        return;
    }
    closeRequested_ = true;
    actions_->afterHandled([this] {
        hide();
        QCoreApplication::quit();
    });
}

}  // namespace velmora::app
