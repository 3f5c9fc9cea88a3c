#include "config/settings.h"

#include "config/viewer_models.h"

#include "device/port_library.h"
#include "form/console.h"

#include <algorithm>

namespace velmora::config {

void Settings::MenuItem1Click()
{
    form::Console& c = console_;
    form::ProgramState& v = c.vars;
    form::FormModel& f = c.form;

    v.trackTable.clear();
    v.scanValue = 0;
    v.portLatch = 0;
    v.portAddress = device::kDataRegister;
    v.slideCount = 21;
    v.changeInterval = 10;
    v.currentSlide = 0;
    v.elapsedMs = 0;
    v.presentationActive = false;
    v.audioFault = false;
    v.currentLanguage = 1;
    v.recordingActive = false;
    v.displayLanguage = 1;

    struct Selection {
        form::ControlName list;
        int index;
    };
    const Selection defaults[] = {
        {"ComboBox1", 1}, {"ComboBox2", 10}, {"ComboBox3", 2}, {"ComboBox4", 1},
        {"ComboBox5", 10}, {"ComboBox6", 1}, {"ComboBox8", 1}, {"ComboBox9", 5},
    };
    for (const auto& [list, index] : defaults)
        f.at(list).itemIndex = index;
    f.at("CheckBox1").checked = false;

    ComboBox1Change();
    c.Timer1.setEnabled(false);
    c.Timer2.setEnabled(false);
    for (int row = 1; row <= form::kTrackRows; ++row)
        f.row("Edit", row).text.clear();
    f.at("Edit22").text = "0";
    f.at("Edit23").text = std::to_string(v.currentSlide);
    f.at("Edit24").text = "-";
    f.at("Edit25").text = "0";
    f.at("Edit26").text = "1";
}

void Settings::read_cfg_file()
{
    form::Console& c = console_;
    // Reading the file itself is not built yet; what follows it runs in
    // every case, in this order.
    ComboBox2Change();
    c.show.ComboBox4Change();
    ComboBox5Change();
    c.tracks.ComboBox8Change();
    if (c.form.at("CheckBox1").checked)
        c.show.Button2Click();
}

void Settings::MenuItem3Click() {}

namespace {

// A list's blank item 0 stands for its first real choice.
void skip_blank_item(form::ControlState& list)
{
    if (list.itemIndex == 0)
        list.itemIndex = 1;
}

}  // namespace

void Settings::ComboBox1Change()
{
    form::Console& c = console_;
    form::FormModel& f = c.form;
    form::ControlState& model = f.at("ComboBox1");
    skip_blank_item(model);
    ComboBox2Change();

    const int modelSlides = model_slide_count(model.itemIndex);
    if (modelSlides == 0)
        return;
    c.vars.slideCount = std::min(c.vars.slideCount, modelSlides);

    // Rows 11 and up are in use up to the model's count, in mode A only; the
    // other modes use rows 1 to 10 of the table at most. The 21-slide model
    // leaves the rows of the other modes as the mode list set them.
    const bool modeA = f.at("ComboBox4").itemIndex <= 1;
    if (modelSlides == form::kTrackRows && !modeA)
        return;
    for (int row = 11; row <= form::kTrackRows; ++row)
        f.row("Edit", row).enabled = modeA && row <= modelSlides;
}

void Settings::ComboBox2Change()
{
    form::Console& c = console_;
    form::ControlState& slides = c.form.at("ComboBox2");
    skip_blank_item(slides);
    if (const int modelSlides = model_slide_count(c.form.at("ComboBox1").itemIndex))
        slides.itemIndex = std::min(slides.itemIndex, modelSlides);
    c.vars.slideCount = slides.itemIndex;
}

void Settings::ComboBox5Change()
{
    form::Console& c = console_;
    form::ControlState& interval = c.form.at("ComboBox5");
    skip_blank_item(interval);
    c.vars.changeInterval = interval.itemIndex;
}

void Settings::ComboBox6Change()
{
    skip_blank_item(console_.form.at("ComboBox6"));
}

}  // namespace velmora::config
