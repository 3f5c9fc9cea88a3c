#pragma once
// Settings and their defaults ("Load default"), the configuration controls
// and the configuration file.

#include "form/engine_context.h"
#include "form/interface_languages.h"

#include <filesystem>
#include <functional>

namespace velmora::config {

struct ConfigReading;

class Settings {
public:
    Settings(form::EngineContext& context, form::InterfaceLanguages& languages)
        : context_(context),
          languages_(languages)
    {
    }

    void MenuItem1Click();  // "Load default"
    void MenuItem3Click();  // "Save config"
    void write_cfg_file();
    // Start-up: applies the configuration file, if there is one. The lists'
    // handlers that make its choices take effect are the caller's to run.
    void read_cfg_file();
    void ComboBox1Change();  // viewer model
    void ComboBox2Change();  // number of slides
    void ComboBox5Change();  // slide change interval
    void ComboBox6Change();  // number of languages

    // Where the configuration file is kept: the working folder (empty) or
    // the folder given here.
    std::filesystem::path configFolder;

    // Told while the defaults are loaded: the show's state goes back to its
    // start.
    std::function<void()> onDefaultsLoaded;

private:
    std::filesystem::path configPath() const;
    // Applies what a file holds in file order; throws the conversion error
    // after the settings before it.
    void apply(const ConfigReading& reading);
    void applyDisplayLanguage(int language);

    form::EngineContext& context_;
    form::InterfaceLanguages& languages_;
};

}  // namespace velmora::config
