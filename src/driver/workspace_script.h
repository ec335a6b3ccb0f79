#pragma once
#include <string>
#include <string_view>

#include "model/symbol_table.h"

namespace tav {

// !SHOW: the definition of every variable and function named `name`
// (upper case) as a statement, one line each, or a line saying what the
// name is when it is a built-in function or nothing at all. With no name,
// every variable and then every user function, in the order of !LIST.
std::string show_definitions(const SymbolTable& table, std::string_view name);

}  // namespace tav
