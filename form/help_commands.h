#pragma once
// The Help menu: the user manual, the page with the program's updates, and
// who made the program. None of them changes the console's state.

#include <string>

namespace velmora::form {

class Console;

// Four lines joined by CR LF, each beginning with a blank.
std::string about_message();

class HelpCommands {
public:
    explicit HelpCommands(Console& console) : console_(console) {}

    void MenuItem5Click();  // "Help": the user manual
    void MenuItem6Click();  // "Update": where the program's updates are
    void MenuItem7Click();  // "About"

private:
    Console& console_;
};

}  // namespace velmora::form
