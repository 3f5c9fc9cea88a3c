#include "show/presentation_modes.h"

#include "audio/track_table_editor.h"
#include "show/number_text.h"
#include "show/show_controller.h"
#include "show/viewer_operations.h"

#include <optional>
#include <string>
#include <utility>

namespace velmora::show {

namespace {

constexpr int kAfterStepWaitMs = 1000;  // the slide settles in the gate
constexpr int kBeforeEndWaitMs = 1500;  // the last slide stays a moment longer
constexpr int kNextSlide = 1;           // button codes; 2..5 are languages 1..4

// A list's selected index as a number of its items ("1".."30"); 0 without a
// selection.
int selected_number(const form::ControlState& list)
{
    return list.itemIndex > 0 ? list.itemIndex : 0;
}

}  // namespace

Mode PresentationModes::selected() const
{
    const int index = std::as_const(context_.form).at("ComboBox4").itemIndex;
    return (index >= 1 && index <= 4) ? static_cast<Mode>(index) : Mode::None;
}

int PresentationModes::slideCount() const
{
    return context_.vars.slideCount;
}
int PresentationModes::languageCount() const
{
    return selected_number(std::as_const(context_.form).at("ComboBox6"));
}
int PresentationModes::viewTimeSeconds() const
{
    return selected_number(std::as_const(context_.form).at("ComboBox9"));
}

bool PresentationModes::languageOffered(int language) const
{
    switch (selected()) {
    case Mode::A:
        return language == 1 || languageCount() >= language;
    case Mode::B:
    case Mode::C:
        return languageCount() >= language;
    case Mode::D:
    case Mode::None:
        break;
    }
    return false;
}

void PresentationModes::advanceDrum()
{
    viewer_.change_slide();
    show_.slideShown();
}

void PresentationModes::showCurrentSlide()
{
    context_.form.at("Edit23").text = std::to_string(context_.vars.currentSlide);
}

void PresentationModes::startTrack(int row, int language, bool showFolder)
{
    form::EngineContext& c = context_;
    const std::string& entry = c.vars.trackTable.cell(row, language);
    c.form.at("Edit24").text = showFolder ? entry : audio::name_part(entry);
    c.form.at("Edit26").text = std::to_string(c.vars.currentLanguage);
    c.vars.trackToPlay = entry;
    player_.Playstream();
}

// ---- Mode A ---------------------------------------------------------------

void PresentationModes::viewer_mode_A(int code)
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    const int n = slideCount();
    c.Timer1.setEnabled(false);
    c.Timer2.setEnabled(false);
    if (!v.presentationActive)
        v.currentSlide = 0;

    if (code == kNextSlide) {
        if (n > v.currentSlide && v.presentationActive) {
            advanceDrum();
            c.clock.sleepMs(kAfterStepWaitMs);
            v.currentSlide += 1;
            startTrack(v.currentSlide, v.currentLanguage);
            show_.markPresentationActive();
            v.elapsedMs = 0;
        }
        if (v.currentSlide == n + 1)
            endPresentationA();
        if (v.currentSlide == n)
            v.currentSlide = n + 1;
    } else if (code >= 2 && code <= 5) {
        const int language = code - 1;
        if (v.currentLanguage != language && v.currentSlide != 0 && (language == 1 || languageCount() >= language)) {
            v.currentLanguage = language;
            show_.languageChanged(language);
            // While the last slide is on view the count already stands one
            // past it: the switch plays the last slide's track, never a row
            // that is no slide of the presentation.
            const int row = v.currentSlide > n ? n : v.currentSlide;
            startTrack(row, language, true);
            show_.markPresentationActive();
            v.elapsedMs = 0;
        }
    }

    c.Timer1.setEnabled(true);
    c.Timer2.setEnabled(true);
    showCurrentSlide();
}

void PresentationModes::modeATick()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    if (!(v.audioPosition > v.nextChangeTime))
        return;
    v.elapsedMs += c.Timer2.interval();
    c.form.at("Edit22").text = std::to_string(v.elapsedMs);
    if (viewTimeSeconds() * 1000 < v.elapsedMs) {
        viewer_mode_A(kNextSlide);
        v.elapsedMs = 0;
    }
}

void PresentationModes::endPresentationA()
{
    form::EngineContext& c = context_;
    c.clock.sleepMs(kBeforeEndWaitMs);
    viewer_.light_out();
    show_.resetPresentation();
    c.vars.currentLanguage = 1;
    viewer_.go_home();
    show_.presentationEnded(PresentationOutcome::Completed);
}

// ---- Modes B and C --------------------------------------------------------

void PresentationModes::startSingleTrack(int firstSlideRow, int language, bool waitAfterStep)
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    show_.presentationStarted(language);
    v.currentLanguage = language;
    v.currentSlide = firstSlideRow;
    // The track starts first, then the drum brings slide 1.
    startTrack(1, language);
    advanceDrum();
    if (waitAfterStep)
        c.clock.sleepMs(kAfterStepWaitMs);
    show_.markPresentationActive();
    v.nextChangeTime = 0.0;
    // No button is read until the presentation has ended and the return to
    // zero has switched the poll on again.
    c.Timer1.setEnabled(false);
}

void PresentationModes::viewer_mode_B(int code)
{
    form::ProgramState& v = context_.vars;
    const int n = slideCount();
    if (!v.presentationActive)
        v.currentSlide = 0;

    if (code == kNextSlide) {
        if (n > v.currentSlide && v.currentSlide != 0 && v.presentationActive) {
            advanceDrum();
            v.currentSlide += 1;
            show_.markPresentationActive();
        }
        if (v.currentSlide == 0 && !v.presentationActive && languageCount() == 1)
            startSingleTrack(1, v.currentLanguage, false);
        if (n < v.currentSlide && v.presentationActive)
            endPresentationBOrC();
        if (n == v.currentSlide && v.presentationActive)
            v.currentSlide += 1;
    } else if (code >= 2 && code <= 5) {
        const int language = code - 1;
        if (v.currentSlide == 0 && !v.presentationActive && languageCount() >= language)
            startSingleTrack(1, language, true);
    }
    showCurrentSlide();
}

void PresentationModes::modeBTick()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    const double slideTime = v.trackLength / slideCount();
    v.nextChangeTime = v.currentSlide * slideTime;
    c.form.at("Edit22").text = general_text(v.audioPosition, locale_decimal_separator());
    if (v.audioPosition > v.nextChangeTime && v.presentationActive)
        viewer_mode_B(kNextSlide);
    if (v.audioPosition == v.trackLength && v.presentationActive)
        viewer_mode_B(kNextSlide);
}

void PresentationModes::viewer_mode_C(int code)
{
    form::ProgramState& v = context_.vars;
    const int n = slideCount();
    if (!v.presentationActive)
        v.currentSlide = 1;

    if (code == kNextSlide) {
        if (n > v.currentSlide && v.currentSlide != 0 && v.presentationActive) {
            advanceDrum();
            v.currentSlide += 1;
            show_.markPresentationActive();
        }
        if (v.currentSlide == 1 && !v.presentationActive && languageCount() == 1) {
            startSingleTrack(2, v.currentLanguage, false);
            v.currentLanguage = 1;
        }
        if (n < v.currentSlide && v.presentationActive)
            endPresentationBOrC();
        if (n == v.currentSlide && v.presentationActive)
            v.currentSlide += 1;
    } else if (code >= 2 && code <= 5) {
        const int language = code - 1;
        if (v.currentSlide == 1 && languageCount() >= language && !v.presentationActive)
            startSingleTrack(2, language, true);
    }
    showCurrentSlide();
}

void PresentationModes::modeCTick()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    if (v.currentSlide == slideCount() + 1)
        v.nextChangeTime = v.trackLength;
    else
        v.nextChangeTime = moment_from_text(v.trackTable.cell(v.currentSlide, v.currentLanguage));
    c.form.at("Edit22").text = general_text(v.audioPosition, locale_decimal_separator());
    if (v.audioPosition > v.nextChangeTime && v.presentationActive)
        viewer_mode_C(kNextSlide);
    if (v.audioPosition == v.trackLength && v.presentationActive)
        viewer_mode_C(kNextSlide);
}

void PresentationModes::endPresentationBOrC()
{
    form::EngineContext& c = context_;
    c.clock.sleepMs(kBeforeEndWaitMs);
    viewer_.light_out();
    show_.resetPresentation();
    c.vars.currentLanguage = 1;
    c.Timer2.setEnabled(false);
    viewer_.go_home();
    show_.presentationEnded(PresentationOutcome::Completed);
}

// ---- Mode D ---------------------------------------------------------------

void PresentationModes::modeDPoll()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    v.elapsedMs += c.Timer1.interval();
    c.form.at("Edit22").text = std::to_string(v.elapsedMs);
    const int code = show_.scanButtons();
    if (code == kNextSlide) {
        if (!v.presentationActive)
            show_.presentationStarted(std::nullopt);
        show_.markPresentationActive();
    }
    if (code == kNextSlide || v.elapsedMs > v.changeInterval * 1000) {
        c.form.at("Edit22").text = std::to_string(v.elapsedMs);
        viewer_mode_D();
        v.elapsedMs = 0;
    }
}

void PresentationModes::viewer_mode_D()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    const int n = slideCount();
    c.Timer1.setEnabled(false);
    if (v.currentSlide < n && v.presentationActive) {
        advanceDrum();
        v.currentSlide += 1;
        showCurrentSlide();
        c.clock.sleepMs(kAfterStepWaitMs);
    }
    if (v.currentSlide == n + 1)
        endPresentationD();
    if (v.currentSlide == n) {
        v.currentSlide = n + 1;
        showCurrentSlide();
    }
    c.Timer1.setEnabled(true);
}

void PresentationModes::endPresentationD()
{
    form::EngineContext& c = context_;
    c.clock.sleepMs(kBeforeEndWaitMs);
    c.Timer1.setEnabled(false);
    viewer_.light_out();
    show_.resetPresentation();
    viewer_.go_home();
    show_.presentationEnded(PresentationOutcome::Completed);
}

// ---- The mode list --------------------------------------------------------

void PresentationModes::ComboBox4Change()
{
    form::EngineContext& c = context_;
    form::FormModel& f = c.form;
    form::ControlState& list = f.at("ComboBox4");
    if (list.itemIndex < 0)
        return;
    if (list.itemIndex == 0)
        list.itemIndex = 1;
    const Mode mode = selected();
    if (mode == Mode::None)
        return;

    const bool a = mode == Mode::A, b = mode == Mode::B, cMode = mode == Mode::C;
    f.at("ComboBox5").enabled = b || mode == Mode::D;
    f.at("ComboBox6").enabled = mode != Mode::D;
    f.at("ComboBox9").enabled = a;
    f.at("Button5").enabled = cMode;
    f.at("Button9").enabled = cMode;
    f.at("GroupBox3").enabled = mode != Mode::D;
    if (mode != Mode::D) {
        f.row("Edit", 1).enabled = true;
        for (int row = 2; row <= 10; ++row)
            f.row("Edit", row).enabled = a;
        // Rows 11 and up follow the viewer model in mode A.
        for (int row = 11; row <= form::kTrackRows; ++row)
            f.row("Edit", row).enabled = false;
    }
    if (a)
        settings_.ComboBox1Change();
}

}  // namespace velmora::show
