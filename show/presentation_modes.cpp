#include "show/presentation_modes.h"

#include "audio/track_table_editor.h"
#include "show/show_controller.h"
#include "show/viewer_operations.h"
#include "show/number_text.h"

#include <optional>
#include <string>

namespace velmora::show {

namespace {

constexpr int kAfterStepWaitMs = 1000;     // the slide settles in the gate
constexpr int kBeforeEndWaitMs = 1500;     // the last slide stays a moment longer
constexpr int kNextSlide = 1;              // button codes; 2..5 are languages 1..4

// A list's selected index as a number of its items ("1".."30"); 0 without a
// selection.
int selected_number(const form::ControlState& list)
{
    return list.itemIndex > 0 ? list.itemIndex : 0;
}

}  // namespace

Mode PresentationModes::selected() const
{
    const int index = context_.form.at("ComboBox4").itemIndex;
    return (index >= 1 && index <= 4) ? static_cast<Mode>(index) : Mode::None;
}

int PresentationModes::slideCount() const { return context_.vars.slideCount; }
int PresentationModes::languageCount() const { return selected_number(context_.form.at("ComboBox6")); }
int PresentationModes::viewTimeSeconds() const { return selected_number(context_.form.at("ComboBox9")); }

bool PresentationModes::language_offered(int language) const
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

void PresentationModes::advance_drum()
{
    viewer_.change_slide();
    show_.slide_shown();
}

void PresentationModes::show_current_slide()
{
    context_.form.at("Edit23").text = std::to_string(context_.vars.currentSlide);
}

void PresentationModes::start_track(int row, int language, bool showFolder)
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
            advance_drum();
            c.clock.sleepMs(kAfterStepWaitMs);
            v.currentSlide += 1;
            start_track(v.currentSlide, v.currentLanguage);
            show_.mark_presentation_active();
            v.elapsedMs = 0;
        }
        if (v.currentSlide == n + 1)
            end_presentation_A();
        if (v.currentSlide == n)
            v.currentSlide = n + 1;
    } else if (code >= 2 && code <= 5) {
        const int language = code - 1;
        if (v.currentLanguage != language && v.currentSlide != 0 && (language == 1 || languageCount() >= language)) {
            v.currentLanguage = language;
            show_.language_changed(language);
            // While the last slide is on view the count already stands one
            // past it: the switch plays the last slide's track, never a row
            // that is no slide of the presentation.
            const int row = v.currentSlide > n ? n : v.currentSlide;
            start_track(row, language, true);
            show_.mark_presentation_active();
            v.elapsedMs = 0;
        }
    }

    c.Timer1.setEnabled(true);
    c.Timer2.setEnabled(true);
    show_current_slide();
}

void PresentationModes::mode_A_tick()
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

void PresentationModes::end_presentation_A()
{
    form::EngineContext& c = context_;
    c.clock.sleepMs(kBeforeEndWaitMs);
    viewer_.light_out();
    show_.reset_presentation();
    c.vars.currentLanguage = 1;
    viewer_.go_home();
    show_.presentation_ended(PresentationOutcome::Completed);
}

// ---- Modes B and C --------------------------------------------------------

void PresentationModes::start_single_track(int firstSlideRow, int language, bool waitAfterStep)
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    show_.presentation_started(language);
    v.currentLanguage = language;
    v.currentSlide = firstSlideRow;
    // The track starts first, then the drum brings slide 1.
    start_track(1, language);
    advance_drum();
    if (waitAfterStep)
        c.clock.sleepMs(kAfterStepWaitMs);
    show_.mark_presentation_active();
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
            advance_drum();
            v.currentSlide += 1;
            show_.mark_presentation_active();
        }
        if (v.currentSlide == 0 && !v.presentationActive && languageCount() == 1)
            start_single_track(1, v.currentLanguage, false);
        if (n < v.currentSlide && v.presentationActive)
            end_presentation_B_or_C();
        if (n == v.currentSlide && v.presentationActive)
            v.currentSlide += 1;
    } else if (code >= 2 && code <= 5) {
        const int language = code - 1;
        if (v.currentSlide == 0 && !v.presentationActive && languageCount() >= language)
            start_single_track(1, language, true);
    }
    show_current_slide();
}

void PresentationModes::mode_B_tick()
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
            advance_drum();
            v.currentSlide += 1;
            show_.mark_presentation_active();
        }
        if (v.currentSlide == 1 && !v.presentationActive && languageCount() == 1) {
            start_single_track(2, v.currentLanguage, false);
            v.currentLanguage = 1;
        }
        if (n < v.currentSlide && v.presentationActive)
            end_presentation_B_or_C();
        if (n == v.currentSlide && v.presentationActive)
            v.currentSlide += 1;
    } else if (code >= 2 && code <= 5) {
        const int language = code - 1;
        if (v.currentSlide == 1 && languageCount() >= language && !v.presentationActive)
            start_single_track(2, language, true);
    }
    show_current_slide();
}

void PresentationModes::mode_C_tick()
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

void PresentationModes::end_presentation_B_or_C()
{
    form::EngineContext& c = context_;
    c.clock.sleepMs(kBeforeEndWaitMs);
    viewer_.light_out();
    show_.reset_presentation();
    c.vars.currentLanguage = 1;
    c.Timer2.setEnabled(false);
    viewer_.go_home();
    show_.presentation_ended(PresentationOutcome::Completed);
}

// ---- Mode D ---------------------------------------------------------------

void PresentationModes::mode_D_poll()
{
    form::EngineContext& c = context_;
    form::ProgramState& v = c.vars;
    v.elapsedMs += c.Timer1.interval();
    c.form.at("Edit22").text = std::to_string(v.elapsedMs);
    const int code = show_.scan_buttons();
    if (code == kNextSlide) {
        if (!v.presentationActive)
            show_.presentation_started(std::nullopt);
        show_.mark_presentation_active();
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
        advance_drum();
        v.currentSlide += 1;
        show_current_slide();
        c.clock.sleepMs(kAfterStepWaitMs);
    }
    if (v.currentSlide == n + 1)
        end_presentation_D();
    if (v.currentSlide == n) {
        v.currentSlide = n + 1;
        show_current_slide();
    }
    c.Timer1.setEnabled(true);
}

void PresentationModes::end_presentation_D()
{
    form::EngineContext& c = context_;
    c.clock.sleepMs(kBeforeEndWaitMs);
    c.Timer1.setEnabled(false);
    viewer_.light_out();
    show_.reset_presentation();
    viewer_.go_home();
    show_.presentation_ended(PresentationOutcome::Completed);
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
