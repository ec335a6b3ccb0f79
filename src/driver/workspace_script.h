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

namespace tav {

// !SAVE: a script that, run with "@" in a new run, re-creates every
// variable's formula and every user function, one statement a line.
//
// Each line finds what it names: variables and functions interleave in the
// order of their dependencies. Where a line calls a function that the
// script has not defined yet, or that has another number of parameters
// now than the call has arguments, a placeholder definition with the
// call's count comes first ("F(P1) = 0 ; placeholder") and the real one
// later. A variable whose formula reaches a cycle (mutual recursion, or a
// function whose body refers back to the variable) is assigned while the
// functions it reaches are placeholders, so that loading evaluates no
// recursion and freezes nothing. Symbols are created in the order the run
// created them, so !LIST and !SHOW print the same lines afterwards. A
// definition that cannot be re-created (it refers to a removed variable,
// calls a function that was never defined, or holds a number that is not
// a number) is a comment line saying why, at the end.
std::string workspace_script(const SymbolTable& table);

}  // namespace tav
