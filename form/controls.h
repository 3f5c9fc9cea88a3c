#pragma once
// The names of the console window's controls, checked by the compiler.
//
// The engine reaches a control by its design name ("Edit23", "Label19", ...).
// A ControlName can only be made at compile time from a name of this list, so
// a misspelt name ("Edt23") stops the build instead of throwing on the
// engine's thread. Names that arrive at run time (the window reporting a
// click) go through FormModel::find() instead.

#include <string_view>

namespace velmora::form {

constexpr int kTrackRows = 21;

namespace detail {

inline constexpr std::string_view kFixedControlNames[] = {
    // The window and the "Action" group
    "Label19",
    "Image22",
    "GroupBox1",
    "Button1",
    "Button2",
    "Button3",
    "Button4",
    "Button6",
    "Button8",
    "Label11",
    "Label12",
    "Label13",
    "Label14",
    "Label16",
    "Label17",
    "Label20",
    "Edit22",
    "Edit23",
    "Edit24",
    "Edit25",
    "Edit26",
    "ScrollBar1",
    // "Configuration"
    "GroupBox2",
    "Label1",
    "Label2",
    "Label3",
    "Label4",
    "Label5",
    "Label6",
    "Label15",
    "Label18",
    "Label21",
    "ComboBox1",
    "ComboBox2",
    "ComboBox3",
    "ComboBox4",
    "ComboBox5",
    "ComboBox6",
    "ComboBox9",
    "CheckBox1",
    "Button5",
    "Button9",
    // "Sound track configuration" (the 21 rows are below)
    "GroupBox3",
    "Label8",
    "Label9",
    "Label10",
    "ComboBox8",
    "Button7",
    // The menu
    "Settings",
    "MenuItem1",
    "MenuItem2",
    "MenuItem3",
    "MenuItem4",
    "MenuItem5",
    "MenuItem6",
    "MenuItem7",
    "MenuItem8",
    "MenuItem9",
};

// The three controls of every sound-track row: "Edit7", "SpeedButton7", "Image7".
inline constexpr std::string_view kRowPrefixes[] = {"Edit", "SpeedButton", "Image"};

constexpr bool is_row_number(std::string_view digits)
{
    if (digits.empty() || digits.size() > 2 || digits.front() == '0')
        return false;
    int number = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9')
            return false;
        number = number * 10 + (digit - '0');
    }
    return number >= 1 && number <= kTrackRows;
}

constexpr bool is_row_prefix(std::string_view prefix)
{
    for (std::string_view known : kRowPrefixes)
        if (prefix == known)
            return true;
    return false;
}

}  // namespace detail

// Whether `name` is one of the window's controls.
constexpr bool is_control_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::string_view known : detail::kFixedControlNames)
        if (name == known)
            return true;
    for (std::string_view prefix : detail::kRowPrefixes)
        if (name.substr(0, prefix.size()) == prefix && detail::is_row_number(name.substr(prefix.size())))
            return true;
    return false;
}

class ControlName {
public:
    // Only a known name compiles: the throw is not a constant expression.
    consteval ControlName(const char* name) : name_(name)
    {
        if (!is_control_name(name_))
            throw "not a control of the console window";
    }
    constexpr std::string_view view() const { return name_; }

private:
    std::string_view name_;
};

// The prefix of a sound-track row's control: "Edit", "SpeedButton" or "Image".
class RowControl {
public:
    consteval RowControl(const char* prefix) : prefix_(prefix)
    {
        if (!detail::is_row_prefix(prefix_))
            throw "not a control of the sound-track rows";
    }
    constexpr std::string_view view() const { return prefix_; }

private:
    std::string_view prefix_;
};

}  // namespace velmora::form
