#include "config/settings.h"

#include "config/config_file.h"
#include "config/viewer_models.h"
#include "core/file_store.h"
#include "core/operator_error.h"

#include "device/port_library.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmora::config {

void Settings::MenuItem1Click()
{
    form::EngineContext& c = context_;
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
    if (onDefaultsLoaded)
        onDefaultsLoaded();
    v.currentLanguage = 1;
    v.recordingActive = false;
    v.displayLanguage = 1;

    struct Selection {
        form::ControlName list;
        int index;
    };
    const Selection defaults[] = {
        {"ComboBox1", 1},  {"ComboBox2", 10}, {"ComboBox3", 2}, {"ComboBox4", 1},
        {"ComboBox5", 10}, {"ComboBox6", 1},  {"ComboBox8", 1}, {"ComboBox9", 5},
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

namespace {

// The lists whose item indices the file stores, in file order; the seventh
// value is displayLanguage, the eighth ComboBox9's index.
const form::ControlName kStoredLists[] = {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4",
                                          "ComboBox5", "ComboBox6", "ComboBox9"};
constexpr int kDisplayLanguageNumber = 6;

std::string quoted_file_name()
{
    return std::string("\"") + kConfigFileName + "\"";
}

// A stored index selects its item when the list has it (-1: no selection);
// any other number leaves the selection as it was.
void select_stored(form::ControlState& list, int index)
{
    if (index >= -1 && index < static_cast<int>(list.items.size()))
        list.itemIndex = index;
}

form::ControlState& stored_list(form::FormModel& form, int number)
{
    return form.at(kStoredLists[number < kDisplayLanguageNumber ? number : number - 1]);
}

}  // namespace

std::filesystem::path Settings::configPath() const
{
    return configFolder.empty() ? std::filesystem::path(kConfigFileName) : configFolder / kConfigFileName;
}

void Settings::MenuItem3Click()
{
    write_cfg_file();
}

void Settings::write_cfg_file()
{
    form::EngineContext& c = context_;
    StoredSettings stored;
    for (int number = 0; number < kNumberSettings; ++number)
        stored.numbers[number] =
            number == kDisplayLanguageNumber ? c.vars.displayLanguage : stored_list(c.form, number).itemIndex;
    stored.showAtStartup = std::as_const(c.form).at("CheckBox1").checked;
    for (int language = 1; language <= kStoredLanguages; ++language)
        for (int row = 1; row <= kStoredRows; ++row)
            stored.tracks[language - 1][row - 1] = c.vars.trackTable.cell(row, language);
    // The old file stays as it was unless the whole new one is on the disk.
    if (!files::replace_file(configPath(), config_text(stored)))
        throw OperatorError("Unable to create file " + quoted_file_name());
}

void Settings::apply(const ConfigReading& reading)
{
    form::EngineContext& c = context_;
    for (int number = 0; number < static_cast<int>(reading.numbers.size()); ++number) {
        if (number == kDisplayLanguageNumber)
            applyDisplayLanguage(reading.numbers[number]);
        else
            select_stored(stored_list(c.form, number), reading.numbers[number]);
    }
    if (!reading.error.empty())
        throw OperatorError(reading.error);
    c.form.at("CheckBox1").checked = reading.showAtStartup;
    for (int language = 1; language <= kStoredLanguages; ++language)
        for (int row = 1; row <= kStoredRows; ++row)
            c.vars.trackTable.cell(row, language) = reading.tracks[language - 1][row - 1];
}

void Settings::applyDisplayLanguage(int language)
{
    form::EngineContext& c = context_;
    c.vars.displayLanguage = language;
    if (language == 1)
        languages_.MenuItem8Click();
    else if (language == 2)
        languages_.MenuItem9Click();
}

void Settings::read_cfg_file()
{
    const std::filesystem::path path = configPath();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // No file (a folder of that name is none) leaves the defaults; a file
    // that cannot even be looked at is one that cannot be opened.
    if (status.type() != std::filesystem::file_type::not_found && !std::filesystem::is_directory(status)) {
        const std::optional<std::string> bytes = files::read_file_exclusively(path);
        if (!bytes)
            throw OperatorError("Unable to open file " + quoted_file_name());
        apply(read_config(*bytes));
    }
}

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
    form::EngineContext& c = context_;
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
    const bool modeA = std::as_const(f).at("ComboBox4").itemIndex <= 1;
    if (modelSlides == form::kTrackRows && !modeA)
        return;
    for (int row = 11; row <= form::kTrackRows; ++row)
        f.row("Edit", row).enabled = modeA && row <= modelSlides;
}

void Settings::ComboBox2Change()
{
    form::EngineContext& c = context_;
    form::ControlState& slides = c.form.at("ComboBox2");
    skip_blank_item(slides);
    if (const int modelSlides = model_slide_count(std::as_const(c.form).at("ComboBox1").itemIndex))
        slides.itemIndex = std::min(slides.itemIndex, modelSlides);
    c.vars.slideCount = slides.itemIndex;
}

void Settings::ComboBox5Change()
{
    form::EngineContext& c = context_;
    form::ControlState& interval = c.form.at("ComboBox5");
    skip_blank_item(interval);
    c.vars.changeInterval = interval.itemIndex;
}

void Settings::ComboBox6Change()
{
    skip_blank_item(context_.form.at("ComboBox6"));
}

}  // namespace velmora::config
