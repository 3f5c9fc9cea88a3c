#include "app/opening_hours_dialog.h"

#include "app/dialog_texts.h"

#include "schedule/schedule_text.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora::app {

using schedule::Date;
using schedule::DayHours;
using schedule::OpeningHours;

namespace {

// The dialog's words; '&' marks a mnemonic, unique within each language.
struct DialogTexts {
    const char* title;
    const char* hint;
    const char* week;
    const char* weekdays[7];
    const char* closed;
    const char* dayHoursName;   // "%1 hours", for a screen reader
    const char* dayClosedName;  // "%1 closed"
    const char* exceptions;
    const char* date;
    const char* hours;
    const char* exceptionClosed;
    const char* add;
    const char* remove;
    const char* closedInList;
    const char* closeGrace;
    const char* ok;
    const char* cancel;
    const char* loadProblems;
    const char* notSaved;
    const char* message;
    const char* calendar;  // "%1": the holidays line's file
};

constexpr DialogTexts kEnglish = {
    "Opening hours",
    "Hours of the local clock, such as 10:00-17:00 or 10:00-13:00, 14:00-21:00.",
    "Week",
    {"&Monday", "T&uesday", "&Wednesday", "T&hursday", "&Friday", "S&aturday", "Su&nday"},
    "Closed",
    "%1 hours",
    "%1 closed",
    "Dates that differ from their weekday",
    "Da&te",
    "Hou&rs",
    "C&losed",
    "A&dd",
    "Remo&ve",
    "closed",
    "&Grace after closing (minutes)",
    "OK",
    "Cancel",
    "The schedule in velmora-exhibit.ini has errors; the dialog starts from what could be read:",
    "Not saved: %1",
    "Message",
    "Also closed on every day of the calendar %1 (the holidays line of velmora-exhibit.ini).",
};

constexpr DialogTexts kDutch = {
    "Openingstijden",
    "Tijden van de klok ter plaatse, zoals 10:00-17:00 of 10:00-13:00, 14:00-21:00.",
    "Week",
    {"&Maandag", "&Dinsdag", "&Woensdag", "Dond&erdag", "&Vrijdag", "&Zaterdag", "Zo&ndag"},
    "Gesloten",
    "Openingstijden %1",
    "%1 gesloten",
    "Dagen die afwijken van hun weekdag",
    "Dat&um",
    "&Tijden",
    "&Gesloten",
    "T&oevoegen",
    "Verw&ijderen",
    "gesloten",
    "Uit&loop na sluitingstijd (minuten)",
    "OK",
    "Annuleren",
    "De openingstijden in velmora-exhibit.ini bevatten fouten; het venster begint met wat gelezen kon worden:",
    "Niet opgeslagen: %1",
    "Melding",
    "Ook gesloten op elke dag van de kalender %1 (de regel holidays van velmora-exhibit.ini).",
};

const DialogTexts& texts_of(schedule::TextLanguage language)
{
    return texts_in(language, kEnglish, kDutch);
}

QDate qdate(const Date& date)
{
    return QDate(date.year, date.month, date.day);
}

Date date_of(const QDate& date)
{
    return Date{date.year(), date.month(), date.day()};
}

}  // namespace

OpeningHoursDialog::OpeningHoursDialog(std::filesystem::path folder, schedule::TextLanguage language, QWidget* parent)
    : QDialog(parent),
      folder_(std::move(folder)),
      language_(language)
{
    const DialogTexts& t = texts_of(language_);
    setObjectName(QStringLiteral("OpeningHoursDialog"));
    setWindowTitle(text(t.title));
    setAccessibleName(text(t.title));

    auto* layout = new QVBoxLayout(this);
    loadMessages_ = new QLabel(this);
    loadMessages_->setObjectName(QStringLiteral("LoadMessages"));
    loadMessages_->setWordWrap(true);
    loadMessages_->setTextFormat(Qt::PlainText);
    loadMessages_->setAccessibleName(text(t.message));
    loadMessages_->hide();
    layout->addWidget(loadMessages_);

    auto* hint = new QLabel(text(t.hint), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* week = new QGroupBox(text(t.week), this);
    auto* grid = new QGridLayout(week);
    buildWeek(grid);
    layout->addWidget(week);
    layout->addWidget(buildExceptions());

    auto* graceRow = new QHBoxLayout;
    auto* graceLabel = new QLabel(text(t.closeGrace), this);
    closeGrace_ = new QSpinBox(this);
    closeGrace_->setObjectName(QStringLiteral("CloseGrace"));
    closeGrace_->setRange(0, schedule::kMaxCloseGraceMinutes);
    closeGrace_->setValue(schedule::kDefaultCloseGraceMinutes);
    closeGrace_->setAccessibleName(plain(t.closeGrace));
    graceLabel->setBuddy(closeGrace_);
    graceRow->addWidget(graceLabel);
    graceRow->addWidget(closeGrace_);
    graceRow->addStretch();
    layout->addLayout(graceRow);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Problem"));
    problem_->setWordWrap(true);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setAccessibleName(text(t.message));
    QPalette warning = problem_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    problem_->setPalette(warning);
    layout->addWidget(problem_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(text(t.ok));
    buttons_->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Ok"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(text(t.cancel));
    connect(buttons_, &QDialogButtonBox::accepted, this, &OpeningHoursDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &OpeningHoursDialog::reject);
    layout->addWidget(buttons_);

    load();
    check();
    week_[0].hours->setFocus();
}

void OpeningHoursDialog::buildWeek(QGridLayout* grid)
{
    const DialogTexts& t = texts_of(language_);
    for (int day = 0; day < 7; ++day) {
        const QString name = plain(t.weekdays[day]);
        auto* label = new QLabel(text(t.weekdays[day]), grid->parentWidget());
        WeekRow& row = week_[std::size_t(day)];
        row.hours = new QLineEdit(grid->parentWidget());
        row.hours->setObjectName(QStringLiteral("Hours%1").arg(day));
        row.hours->setAccessibleName(text(t.dayHoursName).arg(name));
        row.hours->setMinimumWidth(220);
        label->setBuddy(row.hours);
        row.closed = new QCheckBox(text(t.closed), grid->parentWidget());
        row.closed->setObjectName(QStringLiteral("Closed%1").arg(day));
        row.closed->setAccessibleName(text(t.dayClosedName).arg(name));
        grid->addWidget(label, day, 0);
        grid->addWidget(row.hours, day, 1);
        grid->addWidget(row.closed, day, 2);
        connect(row.hours, &QLineEdit::textChanged, this, &OpeningHoursDialog::check);
        connect(row.closed, &QCheckBox::toggled, this, [this, hours = row.hours](bool closed) {
            hours->setEnabled(!closed);
            check();
        });
    }
}

QWidget* OpeningHoursDialog::buildExceptions()
{
    const DialogTexts& t = texts_of(language_);
    auto* group = new QGroupBox(text(t.exceptions), this);
    auto* layout = new QVBoxLayout(group);

    exceptionList_ = new QListWidget(group);
    exceptionList_->setObjectName(QStringLiteral("Exceptions"));
    exceptionList_->setAccessibleName(plain(t.exceptions));
    exceptionList_->setMinimumHeight(80);
    layout->addWidget(exceptionList_);
    // The calendar's days are not edited here; the line is kept as it is.
    holidaysNote_ = new QLabel(group);
    holidaysNote_->setObjectName(QStringLiteral("HolidaysCalendar"));
    holidaysNote_->setWordWrap(true);
    holidaysNote_->hide();
    layout->addWidget(holidaysNote_);

    auto* row = new QHBoxLayout;
    auto* dateLabel = new QLabel(text(t.date), group);
    exceptionDate_ = new QDateEdit(QDate::currentDate(), group);
    exceptionDate_->setObjectName(QStringLiteral("ExceptionDate"));
    exceptionDate_->setCalendarPopup(true);
    exceptionDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    exceptionDate_->setMinimumDate(QDate(2000, 1, 1));
    exceptionDate_->setAccessibleName(plain(t.date));
    dateLabel->setBuddy(exceptionDate_);
    auto* hoursLabel = new QLabel(text(t.hours), group);
    exceptionHours_ = new QLineEdit(group);
    exceptionHours_->setObjectName(QStringLiteral("ExceptionHours"));
    exceptionHours_->setAccessibleName(plain(t.hours));
    hoursLabel->setBuddy(exceptionHours_);
    exceptionClosed_ = new QCheckBox(text(t.exceptionClosed), group);
    exceptionClosed_->setObjectName(QStringLiteral("ExceptionClosed"));
    exceptionClosed_->setAccessibleName(plain(t.exceptionClosed));
    row->addWidget(dateLabel);
    row->addWidget(exceptionDate_);
    row->addWidget(hoursLabel);
    row->addWidget(exceptionHours_, 1);
    row->addWidget(exceptionClosed_);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    addButton_ = new QPushButton(text(t.add), group);
    addButton_->setObjectName(QStringLiteral("AddException"));
    addButton_->setAccessibleName(plain(t.add));
    addButton_->setAutoDefault(false);
    removeButton_ = new QPushButton(text(t.remove), group);
    removeButton_->setObjectName(QStringLiteral("RemoveException"));
    removeButton_->setAccessibleName(plain(t.remove));
    removeButton_->setAutoDefault(false);
    removeButton_->setEnabled(false);
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(exceptionClosed_, &QCheckBox::toggled, exceptionHours_, &QWidget::setDisabled);
    connect(addButton_, &QPushButton::clicked, this, &OpeningHoursDialog::addException);
    connect(removeButton_, &QPushButton::clicked, this, &OpeningHoursDialog::removeException);
    connect(exceptionList_, &QListWidget::currentRowChanged, this, &OpeningHoursDialog::showException);
    return group;
}

void OpeningHoursDialog::load()
{
    const schedule::EditableSchedule file = schedule::read_editable_schedule(folder_);
    if (!file.errors.empty()) {
        QString messages = text(texts_of(language_).loadProblems);
        for (const std::string& error : file.errors)
            messages += QLatin1Char('\n') + QString::fromStdString(error);
        loadMessages_->setText(messages);
        loadMessages_->show();
    }
    if (file.hours) {
        for (std::size_t day = 0; day < week_.size(); ++day) {
            const DayHours& hours = file.hours->weekdays[day];
            if (!hours.empty())
                week_[day].hours->setText(QString::fromStdString(schedule::day_hours_text(hours)));
            week_[day].closed->setChecked(hours.empty());
        }
        exceptions_ = file.hours->exceptions;
        holidaysFile_ = file.hours->holidaysFile;
        holidaysNote_->setText(text(texts_of(language_).calendar).arg(QString::fromStdString(holidaysFile_)));
        holidaysNote_->setVisible(!holidaysFile_.empty());
        closeGrace_->setValue(int(file.hours->closeGrace.count()));
    }
    // A weekday whose line is wrong shows its words, to be put right.
    for (std::size_t day = 0; day < week_.size(); ++day) {
        if (file.weekdaysInError[day].empty())
            continue;
        week_[day].closed->setChecked(false);
        week_[day].hours->setText(QString::fromStdString(file.weekdaysInError[day]));
    }
    fillExceptionList(std::nullopt);
}

std::optional<DayHours> OpeningHoursDialog::rowHours(const QString& field, const QLineEdit* hours,
                                                     const QCheckBox* closed, QString* problem) const
{
    if (closed->isChecked())
        return DayHours{};
    const schedule::ParsedHours parsed = schedule::parse_day_hours(hours->text().toStdString());
    if (parsed.error.empty())
        return parsed.hours;
    *problem = field + QStringLiteral(": ") + QString::fromStdString(parsed.error);
    return std::nullopt;
}

std::optional<OpeningHours> OpeningHoursDialog::typedHours() const
{
    const DialogTexts& t = texts_of(language_);
    OpeningHours hours;
    for (std::size_t day = 0; day < week_.size(); ++day) {
        QString problem;
        const auto dayHours = rowHours(plain(t.weekdays[day]), week_[day].hours, week_[day].closed, &problem);
        if (!dayHours)
            return std::nullopt;
        hours.weekdays[day] = *dayHours;
    }
    hours.exceptions = exceptions_;
    hours.holidaysFile = holidaysFile_;
    hours.closeGrace = std::chrono::minutes(closeGrace_->value());
    return hours;
}

void OpeningHoursDialog::check()
{
    const DialogTexts& t = texts_of(language_);
    QString problem;
    for (std::size_t day = 0; day < week_.size() && problem.isEmpty(); ++day)
        rowHours(plain(t.weekdays[day]), week_[day].hours, week_[day].closed, &problem);
    showProblem(problem);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void OpeningHoursDialog::showProblem(const QString& problem)
{
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
}

QString OpeningHoursDialog::problem() const
{
    return problem_->text();
}

QString OpeningHoursDialog::loadMessages() const
{
    return loadMessages_->text();
}

void OpeningHoursDialog::addException()
{
    const QDate date = exceptionDate_->date();
    QString problem;
    const auto hours =
        rowHours(date.toString(QStringLiteral("yyyy-MM-dd")), exceptionHours_, exceptionClosed_, &problem);
    if (!hours) {
        showProblem(problem);
        exceptionHours_->setFocus();
        return;
    }
    exceptions_[date_of(date)] = *hours;  // a date given again takes its new hours
    fillExceptionList(date_of(date));
    check();
}

void OpeningHoursDialog::removeException()
{
    const int row = exceptionList_->currentRow();
    if (row < 0 || row >= int(exceptions_.size()))
        return;
    exceptions_.erase(std::next(exceptions_.begin(), row));
    fillExceptionList(std::nullopt);
}

void OpeningHoursDialog::showException()
{
    const int row = exceptionList_->currentRow();
    removeButton_->setEnabled(row >= 0);
    if (row < 0 || row >= int(exceptions_.size()))
        return;
    const auto& [date, hours] = *std::next(exceptions_.begin(), row);
    exceptionDate_->setDate(qdate(date));
    exceptionClosed_->setChecked(hours.empty());
    exceptionHours_->setText(hours.empty() ? QString() : QString::fromStdString(schedule::day_hours_text(hours)));
}

void OpeningHoursDialog::fillExceptionList(std::optional<Date> selected)
{
    const DialogTexts& t = texts_of(language_);
    const QSignalBlocker blocker(exceptionList_);
    exceptionList_->clear();
    int row = 0;
    for (const auto& [date, hours] : exceptions_) {
        const QDate day = qdate(date);
        const QString weekday = plain(t.weekdays[day.dayOfWeek() - 1]);
        const QString shown =
            hours.empty() ? text(t.closedInList) : QString::fromStdString(schedule::day_hours_text(hours));
        exceptionList_->addItem(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(", ") + weekday +
                                QStringLiteral(": ") + shown);
        if (selected && *selected == date)
            exceptionList_->setCurrentRow(row);
        ++row;
    }
    removeButton_->setEnabled(exceptionList_->currentRow() >= 0);
}

void OpeningHoursDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    if (enter && focus &&
        (focus == exceptionHours_ || exceptionDate_->isAncestorOf(focus) || focus == exceptionDate_)) {
        addException();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OpeningHoursDialog::accept()
{
    check();
    const std::optional<OpeningHours> hours = typedHours();
    if (!hours)
        return;
    const std::string error = schedule::save_opening_hours(folder_, *hours);
    if (!error.empty()) {
        showProblem(text(texts_of(language_).notSaved).arg(QString::fromStdString(error)));
        return;
    }
    if (saved_)
        saved_();
    QDialog::accept();
}

}  // namespace velmora::app
