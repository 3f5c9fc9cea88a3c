#pragma once
// The Help menu: the user manual, the page with the program's updates, and
// who made the program. None of them changes the console's state.

#include <string>

namespace velmora::form {

class EngineContext;

// Four lines joined by CR LF, each beginning with a blank.
std::string about_message();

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
