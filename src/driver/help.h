#pragma once
#include <string>
#include <string_view>

#include "model/symbol_table.h"

namespace tav {

// !HELP: with no topic, the commands, the built-in functions and the
// operators; with a topic (upper case, as any of those forms the list
// shows: a command word with or without its "!", "@" or "@file", a
// built-in's name with or without its arguments, OPERATORS), its
// description and an example. The name of a user function gives its
// definition.
std::string help_text(std::string_view topic, const SymbolTable& table);

}  // namespace tav
