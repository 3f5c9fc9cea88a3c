#include "form/interface_languages.h"

#include "form/engine_context.h"

namespace velmora::form {

namespace {

// "Nº" is N and the masculine ordinal indicator U+00BA. The spellings are
// the window's own, mistakes included: operators know them.
constexpr TranslatedText kTexts[] = {
    {"GroupBox1", "Action", "Actie"},
    {"Button2", "Start show", "Start show"},
    {"Button6", "Stop show", "Stop show"},
    {"Button1", "Change slide", "Wissel dia"},
    {"Button3", "Lamp on", "Lamp aan"},
    {"Button4", "Lamp off", "Lamp uit"},
    {"Button8", "Return to zero", "Terug naar begin"},
    {"Label12", "current slide", "Huidige dia"},
    {"Label20", "Language N\u00ba", "Taal N\u00ba"},
    {"Label13", "Elapsed time", "Tijd verloop"},
    {"Label16", "Track length", "Track lengte"},
    {"Label17", "seconds", "Seconden"},
    {"Label14", "Audio", "Audio"},
    {"GroupBox2", "Configuration", "Instellingen"},
    {"Label1", "Viewer mode", "Viewer modus"},
    {"Label2", "Number of slides in drum", "Aantal dias in trommel"},
    {"Label3", "LPT port", "LPT poort"},
    {"Label4", "Presentation mode", "Presentatie modus"},
    {"Label5", "Slide change interval in seconds", "Diawissel interval in seconden"},
    {"Label6", "Number of languages", "Aantal talen"},
    {"Label18", "View time after audio stops", "Kijk tijd nadat audio gestopt is"},
    {"Label15", "Run show at start-up", "Speel show direct bij opstarten"},
    {"Label21", "Record time stamps, mode C", "Opname wissel moment, mode C"},
    {"Button5", "Start recording", "Start opname"},
    {"GroupBox3", "Sound track configuration", "Audio track configuratie"},
    {"Label9", "Slide number", "Dia nummer"},
    {"Label10", "Language button", "Talen knop"},
    {"Button7", "Stop", "Stop"},
    {"Settings", "Settings", "Instellingen"},
    {"MenuItem3", "Save Config", "Instellingen opslaan"},
    {"MenuItem1", "Load default", "Standaard instellingen"},
    {"MenuItem2", "Language", "Taal"},
    {"MenuItem8", "English", "English"},
    {"MenuItem9", "Nederlands", "Nederlands"},
    {"MenuItem4", "Help", "Help"},
    {"MenuItem5", "Help", "Help"},
    {"MenuItem6", "Update", "Update"},
    {"MenuItem7", "About", "Versie"},
};

}  // namespace

std::span<const TranslatedText> translated_texts()
{
    return kTexts;
}

void InterfaceLanguages::MenuItem8Click()
{
    context_.vars.displayLanguage = kDisplayEnglish;
    apply(Language::English);
}

void InterfaceLanguages::MenuItem9Click()
{
    context_.vars.displayLanguage = kDisplayDutch;
    apply(Language::Dutch);
}

void InterfaceLanguages::apply(Language language)
{
    const bool english = language == Language::English;
    for (const TranslatedText& text : kTexts)
        context_.form.at(text.control).text = english ? text.english : text.dutch;
    context_.vars.lastSlideMessage = english ? kLastSlideMessageEnglish : kLastSlideMessageDutch;
}

}  // namespace velmora::form
