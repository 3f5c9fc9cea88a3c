#include "config/settings.h"

#include "device/port_library.h"
#include "form/console.h"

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

// The configuration controls and the configuration file are not built yet:
// these handlers are the places where they go.
void Settings::MenuItem3Click() {}
void Settings::ComboBox1Change() {}
void Settings::ComboBox2Change() {}
void Settings::ComboBox5Change() {}
void Settings::ComboBox6Change() {}

}  // namespace velmora::config
