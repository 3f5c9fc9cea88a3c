#pragma once
// The window's texts in English and Dutch. Until a set is applied the window
// shows its design texts, which are English but differ from the English set
// in nine places.

#include "form/controls.h"

#include <span>

namespace velmora::form {

class EngineContext;

struct TranslatedText {
    ControlName control;
    const char* english;
    const char* dutch;
};

// Every text that a language set assigns, by control.
std::span<const TranslatedText> translated_texts();

inline constexpr const char* kLastSlideMessageEnglish = "You past the last slide";
inline constexpr const char* kLastSlideMessageDutch = "U bent de laatste dia voorbij";

class InterfaceLanguages {
public:
    explicit InterfaceLanguages(EngineContext& context) : context_(context) {}

    void MenuItem8Click();  // "English"
    void MenuItem9Click();  // "Nederlands"

private:
    enum class Language { English, Dutch };
    // Assigns the set's texts and lastSlideMessage, nothing else.
    void apply(Language language);

    EngineContext& context_;
};

}  // namespace velmora::form
