#pragma once
// What the engine asks of whatever shows the console: the Qt window in the
// program, a recorder in the tests. Every call comes from the engine's
// thread and must return at once; an implementation that shows something
// hands it over to its own thread.

#include "form/form_model.h"

#include <string>

namespace velmora::form {

class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    // A plain message box with one OK button. The engine goes on meanwhile.
    virtual void showMessage(const std::string& text) = 0;
    // Let the operator choose an audio file for sound-track row `row`. A
    // chosen file comes back as Console::audioFileChosen(row, path); a
    // cancelled choice comes back as nothing at all.
    virtual void chooseAudioFile(int row, const std::string& initialLocation, const std::string& filter) = 0;
    // The form after a handler changed it.
    virtual void render(const FormModel& form) = 0;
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
    void openAddress(const std::string&) override {}
};

}  // namespace velmora::form
