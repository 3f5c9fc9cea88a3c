#pragma once
// Settings and their defaults ("Load default"), the configuration controls
// and the configuration file.

#include <filesystem>

namespace velmora::form {
class Console;
}

namespace velmora::config {

struct ConfigReading;

class Settings {
public:
    explicit Settings(form::Console& console) : console_(console) {}

    void MenuItem1Click();   // "Load default"
    void MenuItem3Click();   // "Save config"
    void write_cfg_file();
    void read_cfg_file();    // start-up: the configuration file
    void ComboBox1Change();  // viewer model
    void ComboBox2Change();  // number of slides
    void ComboBox5Change();  // slide change interval
    void ComboBox6Change();  // number of languages

    // Where the configuration file is kept: the working folder (empty) or
    // the folder given here.
    std::filesystem::path configFolder;

private:
    std::filesystem::path config_path() const;
    // Applies what a file holds in file order; throws the conversion error
    // after the settings before it.
    void apply(const ConfigReading& reading);
    void apply_display_language(int language);

    form::Console& console_;
};

}  // namespace velmora::config
