#pragma once
#include "model/node.h"

namespace tav {

class Evaluator;

// The SOLVE, QUAD and DERIV statements, given their outer node: evaluate
// the bounds, rebind the unknown to a plain number and run the method.
long double run_numeric_command(Node* outer, Evaluator& ev);

}  // namespace tav
