#pragma once
#include <optional>

#include "model/node.h"
#include "numeric/plot.h"

namespace tav {

class Evaluator;

// The SOLVE, QUAD and DERIV statements, given their outer node: evaluate
// the bounds, rebind the unknown to a plain number and run the method.
// The evaluator runs these, and the methods call the evaluator back
// through the probe at every trial point: the one recursion between the
// layers, which is the language's own.
long double run_numeric_command(Node* outer, Evaluator& ev);

// The samples of a PLOT statement, given its outer node: the expression, or
// each side of an equation, at `count` evenly spaced points of the
// interval, through the same probe as QUAD. The reports of each point's
// evaluation are kept with the point instead of being printed. The unknown
// is rebound as for QUAD, through the statement's undo log: undoing the
// statement gives it its definition back. Nothing when the interval lacks
// a bound, has none that is a number, or holds one point only (the message
// is printed).
std::optional<PlotData> sample_plot(Node* outer, Evaluator& ev, int count);

}  // namespace tav
