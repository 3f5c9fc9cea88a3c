#include "show/show_controller.h"

#include <vector>

namespace velmora::show {

namespace {
constexpr int kPollIntervalMs = 100;  // the hand buttons while a show runs
}  // namespace

void ShowObservers::add(ShowObserver& observer)
{
    observers_.push_back(&observer);
}

void ShowObservers::remove(ShowObserver& observer)
{
    std::erase(observers_, &observer);
}

void ShowObservers::showStarted()
{
    for (ShowObserver* o : observers_)
        o->showStarted();
}

void ShowObservers::showStopped()
{
    for (ShowObserver* o : observers_)
        o->showStopped();
}

void ShowObservers::showHalted()
{
    for (ShowObserver* o : observers_)
        o->showHalted();
}

void ShowObservers::presentationStarted(Mode mode, std::optional<int> language, int slidesInDrum)
{
    for (ShowObserver* o : observers_)
        o->presentationStarted(mode, language, slidesInDrum);
}

void ShowObservers::languageChanged(int language)
{
    for (ShowObserver* o : observers_)
        o->languageChanged(language);
}

void ShowObservers::slideShown()
{
    for (ShowObserver* o : observers_)
        o->slideShown();
}

void ShowObservers::presentationEnded(PresentationOutcome outcome)
{
    for (ShowObserver* o : observers_)
        o->presentationEnded(outcome);
}

void ShowObservers::pressIgnored()
{
    for (ShowObserver* o : observers_)
        o->pressIgnored();
}

void ShowObservers::fault(FaultSource source, int code, const std::string& text)
{
    for (ShowObserver* o : observers_)
        o->fault(source, code, text);
}

void ShowObservers::portStatus(bool answers)
{
    for (ShowObserver* o : observers_)
        o->portStatus(answers);
}

int ShowController::scanButtons()
{
    const int code = viewer_.button_pressed();
    const bool newPress = code != lastButtonCode_;
    lastButtonCode_ = code;
    if (newPress && code >= 2 && code <= 5 && !modes.languageOffered(code - 1))
        observers_.pressIgnored();
    return code;
}

void ShowController::presentationStarted(std::optional<int> language)
{
    presentationEnded(PresentationOutcome::Abandoned);  // one that was left without an end
    presentationOpen_ = true;
    observers_.presentationStarted(modes.selected(), language, context_.vars.slideCount);
}

void ShowController::slideShown()
{
    if (presentationOpen_)
        observers_.slideShown();
}

void ShowController::languageChanged(int language)
{
    if (presentationOpen_)
        observers_.languageChanged(language);
}

void ShowController::presentationEnded(PresentationOutcome outcome)
{
    if (!presentationOpen_)
        return;
    presentationOpen_ = false;
    observers_.presentationEnded(outcome);
}

void ShowController::resetPresentation()
{
    context_.vars.presentationActive = false;
}

void ShowController::markPresentationActive()
{
    context_.vars.presentationActive = true;
}

void ShowController::reset()
{
    context_.vars.presentationActive = false;
    context_.vars.audioFault = false;
}

void ShowController::haltForAudioFault()
{
    context_.vars.audioFault = true;
    form::ControlState& status = context_.form.at("Label19");
    status.color = form::kColorNone;
    status.text = "Show stopped";
    if (!running_)
        return;  // a track tried while the show is stopped halts nothing
    presentationEnded(PresentationOutcome::Fault);
    observers_.showHalted();
}

ShowState ShowController::state() const
{
    const form::ProgramState& v = context_.vars;
    if (v.recordingActive)
        return ShowState::Recording;
    if (!running_)
        return ShowState::Stopped;
    if (v.audioFault)
        return ShowState::Halted;
    return v.presentationActive ? ShowState::Presenting : ShowState::Waiting;
}

void ShowController::setManualControlsEnabled(bool enabled)
{
    form::FormModel& f = context_.form;
    static constexpr form::ControlName kManualControls[] = {"Button1", "Button3",   "Button4",
                                                            "Button8", "GroupBox2", "GroupBox3"};
    for (form::ControlName name : kManualControls)
        f.at(name).enabled = enabled;
}

void ShowController::start()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    presentationEnded(PresentationOutcome::Abandoned);
    setManualControlsEnabled(false);
    running_ = true;
    viewer_.go_home();
    c.Timer1.setEnabled(true);
    c.Timer2.setEnabled(true);
    c.Timer1.setInterval(kPollIntervalMs);
    v.elapsedMs = 0;
    v.audioFault = false;
    form::ControlState& status = c.form.at("Label19");
    status.color = form::kColorLime;
    status.text = "Show running!";
    v.currentSlide = 0;
    resetPresentation();
    v.currentLanguage = 1;
    takingVisitors_ = true;
    observers_.showStarted();
}

void ShowController::stop()
{
    form::EngineContext& c = context_;
    form::FormModel& f = c.form;
    presentationEnded(PresentationOutcome::Abandoned);
    running_ = false;
    c.Timer1.setEnabled(false);
    c.Timer2.setEnabled(false);
    player_.Button7Click();
    form::ControlState& status = f.at("Label19");
    status.color = form::kColorNone;
    status.text = "Show stopped";
    f.at("Edit22").text = "0";
    f.at("Edit23").text = "0";
    f.at("Edit26").text = "1";
    setManualControlsEnabled(true);
    viewer_.light_out();
    c.vars.currentSlide = 0;
    c.vars.currentLanguage = 1;
    takingVisitors_ = true;
    observers_.showStopped();
}

void ShowController::read_button()
{
    form::EngineContext& c = context_;
    // "Return to zero" switches the poll on while the show is stopped: the
    // status label then reads "Show stopped" and the operator has the
    // controls, so no visitor is served.
    if (!running_ || c.vars.audioFault)
        return;
    // Closing time: the buttons are not even read until the show stops, so
    // that no visitor starts what would be cut off.
    if (!takingVisitors_ && !c.vars.presentationActive)
        return;
    switch (modes.selected()) {
    case Mode::A: {
        const int code = scanButtons();
        if (code == 1) {
            if (!c.vars.presentationActive)
                presentationStarted(c.vars.currentLanguage);
            markPresentationActive();
            c.Timer2.setEnabled(true);
            modes.viewer_mode_A(1);
        } else if (code >= 2 && code <= 5) {
            modes.viewer_mode_A(code);
        }
        break;
    }
    case Mode::B: {
        c.Timer2.setEnabled(false);
        if (const int code = scanButtons(); code >= 1 && code <= 5)
            modes.viewer_mode_B(code);
        break;
    }
    case Mode::C: {
        c.Timer2.setEnabled(false);
        if (const int code = scanButtons(); code >= 1 && code <= 5)
            modes.viewer_mode_C(code);
        break;
    }
    case Mode::D:
        modes.modeDPoll();
        break;
    case Mode::None:
        break;
    }
}

void ShowController::Timer2Timer()
{
    form::EngineContext& c = context_;
    c.vars.audioPosition = player_.positionQuery();
    c.form.at("ScrollBar1").position = audio::Player::scrollPosition(c.vars.audioPosition);
    if (!c.vars.presentationActive)
        return;
    switch (modes.selected()) {
    case Mode::A:
        modes.modeATick();
        break;
    case Mode::B:
        modes.modeBTick();
        break;
    case Mode::C:
        modes.modeCTick();
        break;
    case Mode::D:
    case Mode::None:
        break;
    }
}

}  // namespace velmora::show
