// SHOW, SAVE and HELP: the commands that print what the workspace and the
// language hold.

#include <memory>
#include <string>

#include "driver/help.h"
#include "driver/session.h"
#include "driver/workspace_script.h"
#include "driver/write_file.h"

namespace tav {

void Session::show_definitions()
{
    out_.write(tav::show_definitions(ws_.table(), statement_.command_text));
}

// Into the named file, or printed when there is no name, as !LIST does.
void Session::save_workspace()
{
    const std::string name(statement_.command_text);
    const std::string script = workspace_script(ws_.table());
    if (name.empty()) return out_.write(script);
    write_file(host_, out_, name, [&](OutputFile& file) { file.write(script); });
}

void Session::show_help() { out_.write(help_text(statement_.command_text)); }

}  // namespace tav
