#pragma once
// Settings and their defaults ("Load default"), the configuration controls
// and the configuration file.

namespace velmora::form {
class Console;
}

namespace velmora::config {

class Settings {
public:
    explicit Settings(form::Console& console) : console_(console) {}

    void MenuItem1Click();   // "Load default"
    void MenuItem3Click();   // "Save config"
    void read_cfg_file();    // start-up: the configuration file
    void ComboBox1Change();  // viewer model
    void ComboBox2Change();  // number of slides
    void ComboBox5Change();  // slide change interval
    void ComboBox6Change();  // number of languages

private:
    form::Console& console_;
};

}  // namespace velmora::config
