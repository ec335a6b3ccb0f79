#pragma once
#include <string>
#include <string_view>

#include "model/symbol_table.h"
#include "script/workspace_plan.h"

namespace tav::script {

// The script of a plan, one statement or comment a line: what !SHOW prints
// and what !SAVE writes after its first line.
std::string script_text(const Plan& plan);

// The first line of a saved workspace: what it is and how to load it.
std::string workspace_header(std::string_view file_name);

// !SHOW NAME: the definition of the variable and of the function `name`
// (upper case), one line each, or a line saying what the name is when it is
// a built-in function or nothing at all.
std::string show_definitions(const SymbolTable& table, std::string_view name);

}  // namespace tav::script
