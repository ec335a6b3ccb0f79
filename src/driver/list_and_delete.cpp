// LIST and DEL: the commands that act on the workspace as a whole.

#include <cstdio>
#include <memory>
#include <string>

#include "driver/session.h"
#include "model/kinds.h"

namespace tav {

namespace {

std::string list_line(const Symbol* s, double value)
{
    int n = std::snprintf(nullptr, 0, "%-15s = %.13G\n", s->name(), value);
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, "%-15s = %.13G\n", s->name(), value);
    return text;
}

}  // namespace

void Session::list_variables()
{
    const std::string name(statement_.command_text);
    if (!name.empty()) return list_into_file(name);
    ws_.table().for_each_symbol([&](Symbol* s) {
        if (s->is_listed()) out_.write(list_line(s, ev_.evaluate_to_double(s->def, nullptr)));
    });
}

// The listing stops at the first line that cannot be written.
void Session::list_into_file(const std::string& name)
{
    std::unique_ptr<OutputFile> file = host_.create_file(name);
    if (!file) {
        out_.report(Message::kCannotOpen, "can't open: " + name);
        return;
    }
    bool written = true;
    ws_.table().for_each_symbol([&](Symbol* s) {
        if (written && s->is_listed())
            written = file->write(list_line(s, ev_.evaluate_to_double(s->def, nullptr)));
    });
    bool closed = file->close();
    if (!written || !closed) out_.report(Message::kCannotWrite, "can't write: " + name);
}

void Session::delete_variable()
{
    const std::string name(statement_.command_text);
    Symbol* var = ws_.table().lookup(name, K_VARIABLE);
    if (!var) {
        out_.report(Message::kVariableNotFound, name + ": variable not found");
        return;
    }
    ws_.line().freeze_stored_references(var, [&] { return ev_.evaluate_to_double(var->def, var); });
    ws_.remove_variable(name);
}

}  // namespace tav
