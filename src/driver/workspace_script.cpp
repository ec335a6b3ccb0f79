#include "driver/workspace_script.h"

#include "eval/builtins.h"
#include "frontend/formula.h"
#include "model/kinds.h"

namespace tav {

namespace {

bool is_shown_variable(const Symbol* s)
{
    return s->kind == K_VARIABLE && !s->is_parameter() && s->def;
}

bool is_shown_function(const Symbol* s) { return s->kind == K_FUNCTION && s->def; }

}  // namespace

std::string show_definitions(const SymbolTable& table, std::string_view name)
{
    std::string text;
    if (name.empty()) {
        table.for_each_symbol([&](const Symbol* s) {
            if (is_shown_variable(s)) text += format_variable_definition(s) + "\n";
        });
        table.for_each_symbol([&](const Symbol* s) {
            if (is_shown_function(s)) text += format_function_definition(s) + "\n";
        });
        return text;
    }
    const Symbol* variable = table.lookup(name, K_VARIABLE);
    const Symbol* function = table.lookup(name, K_FUNCTION);
    if (variable && is_shown_variable(variable)) text += format_variable_definition(variable) + "\n";
    if (function && is_shown_function(function)) text += format_function_definition(function) + "\n";
    if (find_builtin(name)) text += std::string(name) + ": built-in function\n";
    if (text.empty()) text = std::string(name) + ": not found\n";
    return text;
}

}  // namespace tav
