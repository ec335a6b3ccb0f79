#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "model/node.h"

namespace tav {

// Trees printed in the statement language, with the fewest parentheses
// that the grammar reads back as the same tree: binary operators by their
// precedence and associativity, and unary minus binding tighter than "^"
// (so UMINUS(POW(2, 2)) prints as -(2^2)). The printer keeps a stack of its
// own, so that a tree of any depth prints.

// The shortest text that reads back as the same double, with an upper-case
// exponent: 0.1, 0.3333333333333333, 1E+300. A negative number or -0 gets a
// leading "-", which reads back as a unary minus of the same value; a value
// that is not a number prints as NAN, the name of the variable that a
// script defines for it.
std::string format_number(double value);

// What a formula writes for the numbers it cannot write as they are.
// (Parameters print by the names their definition wrote.)
struct FormulaNames {
    // A value that is not a number, when NAN is taken.
    std::string_view not_a_number = "NAN";
    // When set: the name that stands for a number, or nullptr to write it.
    std::function<const std::string*(double)> number;
};

std::string format_expression(const Node* tree, const FormulaNames& names = {});

// The statement that re-creates a definition: "Y = X*2 + 1", "F(A, B) = A*B".
std::string format_variable_definition(const Symbol* variable, const FormulaNames& names = {});
std::string format_function_definition(const Symbol* function, const FormulaNames& names = {});

}  // namespace tav
