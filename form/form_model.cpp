#include "form/form_model.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmora::form {

namespace {

std::vector<std::string> numbered_items(int last)
{
    std::vector<std::string> items{""};
    for (int n = 1; n <= last; ++n)
        items.push_back(std::to_string(n));
    return items;
}

class Builder {
public:
    explicit Builder(ControlMap& controls) : controls_(controls) {}

    ControlState& add(const std::string& name, ControlKind kind, std::string text = {}, std::string parent = {})
    {
        ControlState& control = controls_[name];
        control.kind = kind;
        control.text = std::move(text);
        control.parent = std::move(parent);
        return control;
    }
    void disable(const std::string& name) { controls_.find(name)->second.enabled = false; }
    void list(const std::string& name, std::vector<std::string> items, const std::string& parent)
    {
        add(name, ControlKind::ComboBox, {}, parent).items = std::move(items);
    }

private:
    ControlMap& controls_;
};

void add_action_group(Builder& b)
{
    const std::string g = "GroupBox1";
    b.add(g, ControlKind::GroupBox, "Action");
    b.add("Button2", ControlKind::Button, "Start show", g);
    b.add("Button6", ControlKind::Button, "Stop show", g);
    b.add("Button1", ControlKind::Button, "Change slide", g);
    b.add("Button3", ControlKind::Button, "Lamp on", g);
    b.add("Button4", ControlKind::Button, "Lamp off", g);
    b.add("Button8", ControlKind::Button, "Return to zero", g);
    b.add("Label12", ControlKind::Label, "Current slide", g);
    b.add("Edit23", ControlKind::Edit, "", g);
    b.add("Label20", ControlKind::Label, "Language N\u00ba", g);
    b.add("Edit26", ControlKind::Edit, "", g);
    b.add("Label13", ControlKind::Label, "Elapsed time", g);
    b.add("Edit22", ControlKind::Edit, "", g);
    b.add("Label11", ControlKind::Label, "ms.", g);
    b.add("Label16", ControlKind::Label, "Track length", g);
    b.add("Edit25", ControlKind::Edit, "", g);
    b.add("Label17", ControlKind::Label, "seconds", g);
    b.add("Label14", ControlKind::Label, "Audio", g);
    b.add("ScrollBar1", ControlKind::ScrollBar, "", g);
    b.add("Edit24", ControlKind::Edit, "", g);
}

void add_configuration_group(Builder& b)
{
    const std::string g = "GroupBox2";
    b.add(g, ControlKind::GroupBox, "Configuration");
    b.add("Label1", ControlKind::Label, "Viewer model", g);
    b.list("ComboBox1",
           {"", "10-slides vm-12-TK  41x101 slides", "14-slides vm-11-R  60x130 slides",
            "17-slides vm-11-P  50x50 slides", "21-slides vm-11-N  41x101 slides"},
           g);
    b.add("Label2", ControlKind::Label, "Number of slides in drum", g);
    b.list("ComboBox2", numbered_items(21), g);
    b.add("Label3", ControlKind::Label, "LPT port ", g).enabled = false;
    b.list("ComboBox3", {"", "$0278", "$0378 (LPT1)", "$03BC"}, g);
    b.disable("ComboBox3");
    b.add("Label4", ControlKind::Label, "Presentation mode", g);
    b.list("ComboBox4", {"", "Mode A", "Mode B", "Mode C", "Mode D"}, g);
    b.add("Label5", ControlKind::Label, "Slide change inteval in seconds", g);
    b.list("ComboBox5", numbered_items(30), g);
    b.add("Label6", ControlKind::Label, "Number of languages?", g);
    b.list("ComboBox6", numbered_items(4), g);
    b.add("Label18", ControlKind::Label, "View time after audio stops", g);
    b.list("ComboBox9", numbered_items(30), g);
    b.add("Label15", ControlKind::Label, "Run show at startup", g);
    b.add("CheckBox1", ControlKind::CheckBox, "", g);
    b.add("Label21", ControlKind::Label, "Record time stamps, mode C", g);
    b.add("Button5", ControlKind::Button, "Start recording", g);
    b.add("Button9", ControlKind::Button, "Change slide", g);
}

void add_sound_track_group(Builder& b)
{
    const std::string g = "GroupBox3";
    b.add(g, ControlKind::GroupBox, "Sound track configuration");
    b.add("Label9", ControlKind::Label, "Slide \r\nnumber", g);
    b.add("Label10", ControlKind::Label, "Language button:", g);
    b.list("ComboBox8", numbered_items(4), g);
    b.add("Button7", ControlKind::Button, "Stop", g);
    std::string rowNumbers;
    for (int r = 1; r <= kTrackRows; ++r) {
        const std::string n = std::to_string(r);
        rowNumbers += (r > 1 ? "\r\n" : "") + n;
        b.add("Edit" + n, ControlKind::Edit, "", g);
        b.add("SpeedButton" + n, ControlKind::SpeedButton, "...", g);
        b.add("Image" + n, ControlKind::Image, "", g);
    }
    b.add("Label8", ControlKind::Label, rowNumbers, g);
}

void add_menu(Builder& b)
{
    b.add("Settings", ControlKind::MenuItem, "Settings");
    b.add("MenuItem3", ControlKind::MenuItem, "Save config", "Settings");
    b.add("MenuItem1", ControlKind::MenuItem, "Load default", "Settings");
    b.add("MenuItem2", ControlKind::MenuItem, "Language");
    b.add("MenuItem8", ControlKind::MenuItem, "English", "MenuItem2");
    b.add("MenuItem9", ControlKind::MenuItem, "Nederlands", "MenuItem2");
    b.add("MenuItem4", ControlKind::MenuItem, "Help");
    b.add("MenuItem5", ControlKind::MenuItem, "Help", "MenuItem4");
    b.add("MenuItem6", ControlKind::MenuItem, "Update", "MenuItem4");
    b.add("MenuItem7", ControlKind::MenuItem, "About", "MenuItem4");
}

// The name of a sound-track row's control: "Edit" and 7 give "Edit7".
std::string row_name(RowControl prefix, int row)
{
    if (row < 1 || row > kTrackRows)
        throw std::out_of_range("sound-track row " + std::to_string(row) + " does not exist");
    std::string name(prefix.view());
    name += std::to_string(row);
    return name;
}

}  // namespace

FormModel::FormModel() : caption(kWindowCaption)
{
    Builder b(controls.map_);
    b.add("Label19", ControlKind::Label, "Show stopped");
    b.add("Image22", ControlKind::Image);
    add_action_group(b);
    add_configuration_group(b);
    add_sound_track_group(b);
    add_menu(b);
}

const ControlState& ControlTable::at(std::string_view name) const
{
    const auto found = map_.find(name);
    if (found == map_.end())
        throw std::out_of_range("the form has no control " + std::string(name));
    return found->second;
}

ControlState& FormModel::noteChanged(ControlMap::value_type& control)
{
    // A handler hands out a few controls: a look along the list is cheaper
    // than any set.
    if (std::find(changed_.begin(), changed_.end(), control.first) == changed_.end())
        changed_.push_back(control.first);
    return control.second;
}

ControlState& FormModel::row(RowControl prefix, int row)
{
    return noteChanged(*controls.map_.find(row_name(prefix, row)));
}

const ControlState& FormModel::row(RowControl prefix, int row) const
{
    return controls.map_.find(row_name(prefix, row))->second;
}

ControlState* FormModel::find(std::string_view name)
{
    auto it = controls.map_.find(name);
    return it == controls.map_.end() ? nullptr : &noteChanged(*it);
}

const ControlState* FormModel::find(std::string_view name) const
{
    auto it = controls.map_.find(name);
    return it == controls.map_.end() ? nullptr : &it->second;
}

bool FormModel::usable(std::string_view name) const
{
    for (const ControlState* control = find(name); control; control = find(control->parent)) {
        if (!control->enabled)
            return false;
        if (control->parent.empty())
            return true;
    }
    return false;
}

}  // namespace velmora::form
