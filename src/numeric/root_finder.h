#pragma once

#include "numeric/probe.h"
#include "runtime/message_sink.h"

namespace tav {

// The root finder's constants, worked out on the first search of the run and
// kept until it ends.
struct RootEnvironment {
    double eps = 1.0;  // machine epsilon of the extended format once set up
    double tol = 0;    // acceptance tolerance, 4 * eps
    double third = 0;  // 1/3 rounded to double, the growth of the step exponent
};

// A pass that neither converges nor moves away from the interval ends after
// this many steps; a convergent search needs a few hundred at most.
inline constexpr long kMaxStepsPerPass = 1'000'000;

// Sets up `env` unless an earlier search has done it.
void set_up_root_environment(RootEnvironment& env);

// direction * asinh(y), finite for every finite y.
double compressed_value(double y, int direction);

// Looks for a zero of f in [a, b] (a <= b) by the damped iteration
// x <- x + s*asinh(f(x))*2^e, in six passes (two directions, three starting
// scales), each from the midpoint, and returns it, or 0 when there is none.
// Prints its two messages to `out`. Sets up `env` unless it is already;
// without one, the search takes the run's.
double find_root(double a, double b, Probe& f, MessageSink& out, RootEnvironment& env);
double find_root(double a, double b, Probe& f, MessageSink& out);

}  // namespace tav
