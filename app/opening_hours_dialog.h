#pragma once
// Settings > "Opening hours…": the [schedule] section of velmora-exhibit.ini
// edited in the console's window. The week (one row per day), the dated days
// that differ, and the close grace. What is typed is read by the schedule's
// own parser; OK stays refused while something is wrong, and saves the
// section in one step, the rest of the file untouched.

#include "schedule/opening_hours.h"
#include "schedule/scheduler.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QDateEdit;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace velmora::app {

class OpeningHoursDialog : public QDialog {
public:
    // Loads the schedule of the velmora-exhibit.ini in `folder`; its texts are
    // in `language`.
    OpeningHoursDialog(std::filesystem::path folder, schedule::TextLanguage language, QWidget* parent = nullptr);

    // Called after the section was saved, before the dialog closes.
    void setSavedCallback(std::function<void()> saved) { saved_ = std::move(saved); }

    // What is wrong with the typed hours, or why the last save failed; ""
    // when all is well.
    QString problem() const;
    // The messages of the file's schedule as it was loaded; "" for none.
    QString loadMessages() const;

    // The hours as typed; nothing while something is wrong.
    std::optional<schedule::OpeningHours> typedHours() const;

    // Saves and closes, or shows why it cannot.
    void accept() override;

protected:
    // Enter in the date or hours of a dated day adds that day, rather than
    // pressing OK.
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct WeekRow {
        QLineEdit* hours = nullptr;
        QCheckBox* closed = nullptr;
    };

    void buildWeek(QGridLayout* grid);
    QWidget* buildExceptions();
    void load();
    void check();
    // Checks the hours of a row; the message names the field.
    std::optional<schedule::DayHours> rowHours(const QString& field, const QLineEdit* hours, const QCheckBox* closed,
                                               QString* problem) const;
    void addException();
    void removeException();
    void showException();
    void fillExceptionList(std::optional<schedule::Date> selected);
    void showProblem(const QString& problem);

    std::filesystem::path folder_;
    schedule::TextLanguage language_;
    std::function<void()> saved_;

    std::array<WeekRow, 7> week_;
    std::map<schedule::Date, schedule::DayHours> exceptions_;
    // The section's calendar of closed days, kept as it is (not edited here).
    std::string holidaysFile_;
    QLabel* holidaysNote_ = nullptr;
    QListWidget* exceptionList_ = nullptr;
    QDateEdit* exceptionDate_ = nullptr;
    QLineEdit* exceptionHours_ = nullptr;
    QCheckBox* exceptionClosed_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QSpinBox* closeGrace_ = nullptr;
    QLabel* loadMessages_ = nullptr;
    QLabel* problem_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace velmora::app
