// LIST and DEL: the commands that act on the workspace as a whole.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/session.h"
#include "model/kinds.h"

namespace tav {

namespace {

bool is_listed(const Symbol* s)
{
    return s->kind == K_VARIABLE && !s->is_parameter() && s->def;
}

std::string list_line(const Symbol* s, double value)
{
    int n = std::snprintf(nullptr, 0, "%-15s = %.13G\n", s->name, value);
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, "%-15s = %.13G\n", s->name, value);
    return text;
}

}  // namespace

void Session::list_variables()
{
    const std::string name(statement_.command_text);
    if (!name.empty()) return list_into_file(name);
    ws_.table().for_each_symbol([&](Symbol* s) {
        if (is_listed(s)) out_.write(list_line(s, ev_.evaluate_to_double(s->def, nullptr)));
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
        if (written && is_listed(s))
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
    for (Symbol* s : definitions_naming(var))
        ws_.line().freeze_references(s->def, var,
                                     [&] { return ev_.evaluate_to_double(var->def, var); });
    ws_.remove_variable(name);
}

// The other definitions that refer to `var`, in the order of the table,
// which is the order of their freezes. Evaluating `var` can freeze the
// references it reaches, but it creates none that stay (a reference that
// finds `var` again by its name is frozen as it is made), so these are all
// the definitions that a walk of the whole table would find references in.
std::vector<Symbol*> Session::definitions_naming(const Symbol* var)
{
    if (var->refs == 0) return {};
    std::vector<Symbol*> found = ws_.trees().referring_definitions(var);
    std::erase_if(found, [&](const Symbol* s) { return s == var || s->is_parameter(); });
    SymbolTable::sort_in_visiting_order(found);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace tav
