#include "form/help_commands.h"

#include "form/engine_context.h"
#include "form/help_settings.h"

namespace velmora::form {

std::string about_message()
{
    return std::string(" author ") + aboutAuthor + "\r\n June 2014\r\n version 1.0 \r\n contact: " + aboutContact;
}

const char* manual_address(int displayLanguage)
{
    return displayLanguage == kDisplayDutch ? manualAddressDutch : manualAddress;
}

const char* download_address(int displayLanguage)
{
    return displayLanguage == kDisplayDutch ? downloadAddressDutch : downloadAddress;
}

void HelpCommands::MenuItem5Click()
{
    context_.view.openAddress(manual_address(context_.vars.displayLanguage));
}

void HelpCommands::MenuItem6Click()
{
    context_.view.openAddress(download_address(context_.vars.displayLanguage));
}

void HelpCommands::MenuItem7Click()
{
    context_.showMessage(about_message());
}

}  // namespace velmora::form
