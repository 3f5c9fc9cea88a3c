#include "form/help_commands.h"

#include "form/engine_context.h"
#include "form/help_settings.h"

namespace velmora::form {

std::string about_message()
{
    return std::string(" author ") + aboutAuthor + "\r\n June 2014\r\n version 1.0 \r\n contact: " + aboutContact;
}

void HelpCommands::MenuItem5Click()
{
    context_.view.openAddress(manualAddress);
}

void HelpCommands::MenuItem6Click()
{
    context_.view.openAddress(downloadAddress);
}

void HelpCommands::MenuItem7Click()
{
    context_.showMessage(about_message());
}

}  // namespace velmora::form
