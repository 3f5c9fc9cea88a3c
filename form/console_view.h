#pragma once
// What the engine asks of whatever shows the console: the Qt window in the
// program, a recorder in the tests. Every call comes from the engine's
// thread and must return at once; an implementation that shows something
// hands it over to its own thread.

#include "form/form_model.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::form {

// What the engine hands a view after a handler: the controls that differ
// from what the view was given before, each with its whole new state, in
// the order of their names, and the caption when it changed.
struct FormChanges {
    std::optional<std::string> caption;
    std::vector<std::pair<std::string, ControlState>> controls;

    bool empty() const { return !caption && controls.empty(); }
    // The whole form, for a view that has been given nothing yet.
    static FormChanges everything(const FormModel& form)
    {
        FormChanges changes{form.caption, {}};
        changes.controls.assign(form.controls.begin(), form.controls.end());
        return changes;
    }
};

class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    // A plain message box with one OK button. The engine goes on meanwhile.
    virtual void showMessage(const std::string& text) = 0;
    // Let the operator choose an audio file for sound-track row `row`. A
    // chosen file comes back as Console::audioFileChosen(row, path); a
    // cancelled choice comes back as nothing at all.
    virtual void chooseAudioFile(int row, const std::string& initialLocation, const std::string& filter) = 0;
    // The whole form.
    virtual void render(const FormModel& form) = 0;
    // The form after a handler changed it: `changes` holds what differs from
    // what the view was last given (everything the first time). The engine
    // calls only this one; a view that has no use for the changes shows
    // the whole form.
    virtual void renderChanges(const FormModel& form, [[maybe_unused]] const FormChanges& changes) { render(form); }
    // Opens an address with the system's default handler, without waiting
    // and without reporting the outcome. A web address goes to the browser;
    // an address without a scheme names a file beside the program.
    virtual void openAddress(const std::string& address) = 0;
};

// Does nothing; for a console nobody looks at.
class NullConsoleView final : public ConsoleView {
public:
    void showMessage(const std::string&) override {}
    void chooseAudioFile(int, const std::string&, const std::string&) override {}
    void render(const FormModel&) override {}
    void renderChanges(const FormModel&, const FormChanges&) override {}
    void openAddress(const std::string&) override {}
};

}  // namespace velmora::form
