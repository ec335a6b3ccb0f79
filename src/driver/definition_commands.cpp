// SHOW, SAVE and HELP: the commands that print what the workspace and the
// language hold.

#include <string>

#include "driver/help.h"
#include "driver/session.h"
#include "driver/workspace_script.h"

namespace tav {

void Session::show_definitions()
{
    out_.write(tav::show_definitions(ws_.table(), lexer_.command_text()));
}

void Session::show_help() { out_.write(help_text(lexer_.command_text())); }

}  // namespace tav
namespace tav {
void Session::save_workspace() {}
void Session::plot(Node*) {}
}
