#pragma once
// The console window as a model without a toolkit: every control by its name,
// with what the window must show of it. The engine's handlers work on this
// model; the window only renders copies of it and reports the operator's
// actions. Setting a list's selection here never runs its change handler:
// handlers are called explicitly where the behaviour asks for them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::form {

constexpr std::uint32_t kColorNone = 0x1FFFFFFF;  // no fill of its own
constexpr std::uint32_t kColorLime = 0x00FF00;

enum class ControlKind { Label, Button, SpeedButton, Edit, ComboBox, CheckBox, ScrollBar, GroupBox, Image, MenuItem };

struct ControlState {
    ControlKind kind = ControlKind::Label;
    std::string text;
    bool enabled = true;
    std::string parent;                 // enclosing group box, "" for the window itself
    std::vector<std::string> items;     // drop-down lists
    int itemIndex = -1;                 // drop-down lists; -1 no selection
    bool checked = false;               // check box
    int min = 0, max = 100, position = 0;  // scroll bar
    std::uint32_t color = kColorNone;   // background colour of a label

    bool operator==(const ControlState&) const = default;
};

using ControlMap = std::map<std::string, ControlState>;

struct FormModel {
    FormModel();  // every control with its design state

    std::string caption;      // the window's caption
    ControlMap controls;

    // The named control; throws std::out_of_range for a name the window lacks.
    ControlState& at(const std::string& name) { return controls.at(name); }
    const ControlState& at(const std::string& name) const { return controls.at(name); }
    // A control of the sound-track rows: at(prefix + row), row 1..21.
    ControlState& row(const char* prefix, int row) { return at(prefix + std::to_string(row)); }

    // A group box and, with it, whether everything inside it can be used.
    bool usable(const std::string& name) const;

    bool operator==(const FormModel&) const = default;
};

constexpr int kTrackRows = 21;
inline constexpr const char* kWindowCaption = "Velmora 3D slide viewer control";
inline constexpr const char* kApplicationTitle = "Velmora_viewer";

}  // namespace velmora::form
