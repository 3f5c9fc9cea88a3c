#pragma once
// The console window as a model without a toolkit: every control by its name,
// with what the window must show of it. The engine's handlers work on this
// model; the window only renders copies of what changed in it and reports
// the operator's actions. Setting a list's selection here never runs its
// change handler: handlers are called explicitly where the behaviour asks
// for them.

#include "form/controls.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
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

// The form's controls by name, for reading only: a control is changed
// through FormModel, which notes every control it hands out for writing.
class ControlTable {
public:
    using const_iterator = ControlMap::const_iterator;
    using iterator = const_iterator;
    using value_type = ControlMap::value_type;

    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    const_iterator find(std::string_view name) const { return map_.find(name); }
    std::size_t size() const { return map_.size(); }
    // Throws std::out_of_range for an unknown name.
    const ControlState& at(std::string_view name) const;
    const ControlMap& all() const { return map_; }

    bool operator==(const ControlTable&) const = default;

private:
    friend struct FormModel;
    ControlMap map_;
};

// The window's state. Every control handed out for writing (the non-const
// at(), row() and find()) counts as changed until clearChanges(), whether or
// not it is then written, so that no write goes unnoticed; reading through a
// const FormModel notes nothing. A reference to a control is for the handler
// that took it: one kept until a later handler would write unnoticed. The
// caption is not tracked; whoever publishes compares it.
struct FormModel {
    FormModel();  // every control with its design state

    std::string caption;  // the window's caption
    ControlTable controls;

    // The named control. Every ControlName is one of the window's controls.
    ControlState& at(ControlName name) { return noteChanged(*controls.map_.find(name.view())); }
    const ControlState& at(ControlName name) const { return controls.map_.find(name.view())->second; }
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

    // The controls handed out for writing since the last clearChanges(),
    // each once, in the order they were first handed out.
    const std::vector<std::string>& changedControls() const { return changed_; }
    void clearChanges() { changed_.clear(); }

    // The same caption and controls; what changed since when is no part of it.
    bool operator==(const FormModel& other) const { return caption == other.caption && controls == other.controls; }

private:
    ControlState& noteChanged(ControlMap::value_type& control);

    // Names, not pointers into the map, so that a copy of the form notes its
    // own controls. A name fits in a string's own buffer: noting one does
    // not allocate once the list has grown.
    std::vector<std::string> changed_;
};

inline constexpr const char* kWindowCaption = "Velmora 3D slide viewer control";
inline constexpr const char* kApplicationTitle = "Velmora_viewer";

}  // namespace velmora::form
