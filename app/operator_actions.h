#pragma once
// Where the window reports what the operator does. In the program every
// report becomes an event on the engine's thread (EngineActions); the window's
// own tests record them instead.

#include "show/change_moment_edit.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::app {

class OperatorActions {
public:
    virtual ~OperatorActions() = default;

    virtual void click(const std::string& control) = 0;
    virtual void select(const std::string& list, int itemIndex) = 0;
    virtual void setChecked(const std::string& checkBox, bool checked) = 0;
    virtual void typeText(const std::string& edit, const std::string& text) = 0;
    virtual void audioFileChosen(int row, const std::string& path) = 0;

    // Calls `done` on the window's thread once everything reported so far
    // has been handled (and its form published). The window uses it to know
    // when the engine has caught up with the operator's typing.
    virtual void afterHandled(std::function<void()> done) = 0;

    // The change-moment editor: `open` gets, on the window's thread, what
    // the engine has to edit now (no track when nothing: see
    // ChangeMomentRecording::editableSheet); its OK stores the moments.
    // Nothing happens by default, where no engine is behind the window.
    virtual void readChangeMoments(std::function<void(show::ChangeMomentSheet)> open) { (void)open; }
    virtual void storeChangeMoments(int column, std::vector<double> moments)
    {
        (void)column;
        (void)moments;
    }

    // The operator will not wait for the handler that runs (a second close
    // during a return to zero): it ends at once, motor off.
    virtual void endNow() = 0;
};

}  // namespace velmora::app
