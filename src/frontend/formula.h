#pragma once
#include <string>

#include "model/node.h"

namespace tav {

// Trees printed in the statement language, with the fewest parentheses
// that the grammar reads back as the same tree: binary operators by their
// precedence and associativity, and unary minus binding tighter than "^"
// (so UMINUS(POW(2, 2)) prints as -(2^2)).

// The shortest text that reads back as the same double, with an upper-case
// exponent: 0.1, 0.3333333333333333, 1E+300. A negative number or -0 gets a
// leading "-", which reads back as a unary minus of the same value; a value
// that is not a number prints as NAN.
std::string format_number(double value);

// An expression. In a function body, the parameters print by the names the
// definition wrote.
std::string format_expression(const Node* tree);

// The statement that re-creates a definition: "Y = X*2 + 1", "F(A, B) = A*B".
std::string format_variable_definition(const Symbol* variable);
std::string format_function_definition(const Symbol* function);

}  // namespace tav
