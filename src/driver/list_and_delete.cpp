// LIST and DEL: the commands that act on the workspace as a whole.

#include <memory>
#include <string>

#include "driver/session.h"
#include "model/kinds.h"
#include "runtime/text.h"

namespace tav {

namespace {

// "%-15s = %.13G\n": the name, padded to 15 characters, and the value.
std::string list_line(const Symbol* s, double value)
{
    constexpr size_t kNameWidth = 15;
    std::string text(s->name_view());
    if (text.size() < kNameWidth) text.resize(kNameWidth, ' ');
    text += " = ";
    char digits[kValueTextSize];
    text.append(digits, format_value(digits, digits + sizeof digits, value));
    text += '\n';
    return text;
}

}  // namespace

void Session::list_variables()
{
    const std::string name(statement_.command_text);
    if (!name.empty()) return list_into_file(name);
    ws_.table().for_each_symbol([&](Symbol* s) {
        poll();  // a long listing of values that take no evaluating
        if (s->is_listed()) out_.write(list_line(s, ev_.evaluate_to_double(s->def, nullptr)));
    });
}

// The listing stops at the first line that cannot be written.
void Session::list_into_file(const std::string& name)
{
    write_command_file(name, [&](OutputFile& file) {
        bool written = true;
        ws_.table().for_each_symbol([&](Symbol* s) {
            poll();
            if (written && s->is_listed())
                written = file.write(list_line(s, ev_.evaluate_to_double(s->def, nullptr)));
        });
    });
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
