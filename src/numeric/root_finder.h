#pragma once

#include "numeric/probe.h"
#include "runtime/message_sink.h"

namespace tav {

// The largest power of two that 1 does not change by in the extended
// format: a step is accepted when it moves the point by less than
// kRootTolerance times it.
inline constexpr double kExtendedEpsilon = 0x1p-64;
inline constexpr double kRootTolerance = 4 * kExtendedEpsilon;

// A pass that neither converges nor moves away from the interval ends after
// this many steps; a convergent search needs a few hundred at most.
inline constexpr long kMaxStepsPerPass = 1'000'000;

// direction * asinh(y), finite for every finite y.
double compressed_value(double y, int direction);

// Looks for a zero of f in [a, b] (a <= b) by the damped iteration
// x <- x + s*asinh(f(x))*2^e, in six passes (two directions, three starting
// scales), each from the midpoint, and returns it, or 0 when there is none.
// Prints its two messages to `out`.
double find_root(double a, double b, Probe& f, MessageSink& out,
                 double tolerance = kRootTolerance);

}  // namespace tav
