#pragma once
// The operator's console window. It holds one widget per control of the form
// model, named after it, renders the form snapshots that the engine
// publishes and reports every action of the operator; the behaviour itself
// lives in the engine.

#include "app/operator_actions.h"
#include "form/console_view.h"
#include "form/form_model.h"
#include "schedule/scheduler.h"

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QAction;
class QPushButton;
class QLabel;

namespace velmora::app {

class ChangeMomentEditor;

class MainWindow : public QMainWindow {
public:
    static constexpr int kClientWidth = 732;
    static constexpr int kClientHeight = 611;  // below the menu bar
    static constexpr int kTrackRowPitch = 24;

    // Builds every control of `design` with its design state. Throws
    // std::logic_error when the design and the window's layout disagree.
    explicit MainWindow(const form::FormModel& design = form::FormModel{}, QWidget* parent = nullptr);

    // Where the operator's actions go; none are reported while it is unset.
    void setActions(OperatorActions* actions) { actions_ = actions; }
    OperatorActions* actions() const { return actions_; }

    // Shows `form`: every control's text, state, items and colour, and the
    // caption. Applying reports nothing back.
    void apply(const form::FormModel& form);
    // Shows the changed controls and caption alone; the others stay as shown.
    void apply(const form::FormChanges& changes);

    // The opening hours' read-out beside the status caption ("Opens Tuesday
    // 10:00", "Closes at 17:00"), in the interface's language already;
    // hidden while the text is empty. Call it on the window's thread.
    void setScheduleReadout(const QString& text);
    // Called on the window's thread after the "Opening hours…" dialog saved
    // the [schedule] section, for the engine to read it anew.
    void setOnOpeningHoursSaved(std::function<void()> saved) { onOpeningHoursSaved_ = std::move(saved); }
    // The folder whose velmora-exhibit.ini the dialog edits; the working
    // folder (where the console reads it) while unset.
    void setExhibitFolder(std::filesystem::path folder) { exhibitFolder_ = std::move(folder); }
    // Opens the "Opening hours…" dialog (Settings menu), window-modal. Does
    // nothing in a build without the exhibit's settings file.
    void openOpeningHours();
    // The language of the texts the window shows: Dutch once the Dutch set
    // is applied, English otherwise.
    schedule::TextLanguage interfaceLanguage() const;

    // Shows the window in the middle of the screen.
    void showCentred();

    // The widget of a control of the form (menu items excepted); nullptr for
    // an unknown name.
    QWidget* control(const std::string& name) const;
    // The menu item of that name (a top-level item's own action included).
    QAction* menuItem(const std::string& name) const;

    // "Edit moments…" beside the recording's buttons: the change-moment
    // editor on the selected language's track, window-modal, once the engine
    // has said what there is to edit. Enabled in mode C when row 1 of the
    // selected column has a track, and (with its group) while no show runs.
    void openChangeMomentEditor();
    QPushButton* changeMomentButton() const { return changeMomentButton_; }
    // The editor while it is open; nullptr otherwise.
    ChangeMomentEditor* changeMomentEditor() const;
    // Where the editor keeps the tracks' peaks; the user's cache folder
    // while unset.
    void setPeakCacheFolder(std::filesystem::path folder) { peakCacheFolder_ = std::move(folder); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(const form::FormModel& design);
    void buildMenu(const form::FormModel& design);
    QWidget* createControl(const std::string& name, const form::ControlState& state, QWidget* parent);
    void connectControl(const std::string& name, QWidget* widget);
    void applyControl(const std::string& name, const form::ControlState& state);
    void applyMenuItem(const std::string& name, const form::ControlState& state);

    // An action of the operator on `name` that the engine has not handled
    // yet: until it has, snapshots leave the control's content alone, so
    // that a snapshot older than the action does not undo it. Called after
    // the action has been reported, so that "handled" means handled.
    void noteUserChange(const std::string& name);

    void buildScheduleItems();
    void buildChangeMomentItems();
    void updateChangeMomentItems();
    // Makes each label that names a control its buddy.
    void connectLabels();
    // The accessible names of the sound-track rows' controls, in `language`.
    void nameTrackRows(schedule::TextLanguage language);

    std::map<std::string, QWidget*> widgets_;
    std::map<std::string, QAction*> menuItems_;
    std::map<std::string, int> pendingUserChanges_;
    form::FormModel latest_;
    OperatorActions* actions_ = nullptr;
    bool closeRequested_ = false;

    // The window's own items, not controls of the form.
    QLabel* scheduleReadout_ = nullptr;
    QAction* openingHoursItem_ = nullptr;
    std::function<void()> onOpeningHoursSaved_;
    std::filesystem::path exhibitFolder_;
    std::optional<schedule::TextLanguage> namedRowsLanguage_;
    QPushButton* changeMomentButton_ = nullptr;
    QPointer<ChangeMomentEditor> changeMomentEditor_;
    std::filesystem::path peakCacheFolder_;
};

}  // namespace velmora::app
