#pragma once
// The console window as a model without a toolkit: every control by its name,
// with what the window must show of it. The engine's handlers work on this
// model; the window only renders copies of it and reports the operator's
// actions. Setting a list's selection here never runs its change handler:
// handlers are called explicitly where the behaviour asks for them.

#include "form/controls.h"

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
    std::string parent;                    // enclosing group box, "" for the window itself
    std::vector<std::string> items;        // drop-down lists
    int itemIndex = -1;                    // drop-down lists; -1 no selection
    bool checked = false;                  // check box
    int min = 0, max = 100, position = 0;  // scroll bar
    std::uint32_t color = kColorNone;      // background colour of a label

    bool operator==(const ControlState&) const = default;
};

// Ordered by name; looked up by any string type without copying it.
using ControlMap = std::map<std::string, ControlState, std::less<>>;

struct FormModel {
    FormModel();  // every control with its design state

    std::string caption;  // the window's caption
    ControlMap controls;

    // The named control. Every ControlName is one of the window's controls.
    ControlState& at(ControlName name) { return controls.find(name.view())->second; }
    const ControlState& at(ControlName name) const { return controls.find(name.view())->second; }
    // A control of the sound-track rows: "Edit" and row 7 give Edit7. Throws
    // std::out_of_range for a row outside 1..21.
    ControlState& row(RowControl prefix, int row);
    const ControlState& row(RowControl prefix, int row) const;
    // A control named at run time (by the window); nullptr for an unknown name.
    ControlState* find(std::string_view name);
    const ControlState* find(std::string_view name) const;

    // A control and, with it, whether its group box lets it be used. False
    // for an unknown name.
    bool usable(std::string_view name) const;

    bool operator==(const FormModel&) const = default;
};

inline constexpr const char* kWindowCaption = "Velmora 3D slide viewer control";
inline constexpr const char* kApplicationTitle = "Velmora_viewer";

}  // namespace velmora::form
