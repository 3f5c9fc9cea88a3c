#pragma once
// The Help menu: the user manual, the page with the program's updates, and
// who made the program. None of them changes the console's state.

#include <string>

namespace velmora::form {

class EngineContext;

// Four lines joined by CR LF, each beginning with a blank.
std::string about_message();

// What "Help" and "Update" open in the interface language `displayLanguage`
// (2 Dutch; 1 English, and English too before a language is applied).
const char* manual_address(int displayLanguage);
const char* download_address(int displayLanguage);

class HelpCommands {
public:
    explicit HelpCommands(EngineContext& context) : context_(context) {}

    void MenuItem5Click();  // "Help": the user manual
    void MenuItem6Click();  // "Update": where the program's updates are
    void MenuItem7Click();  // "About"

private:
    EngineContext& context_;
};

}  // namespace velmora::form
