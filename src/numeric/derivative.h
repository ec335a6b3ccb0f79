#pragma once

#include "numeric/probe.h"

namespace tav {

struct DerivResult {
    double value;
    double err_est;
};

// The step taken when the given one is 0.
inline constexpr double kFallbackDerivativeStep = 1e-8;

// Derivative of f at x0 by Richardson extrapolation of eleven central
// differences, from the step h down to h/1024 (22 evaluations). The result
// is the diagonal entry that changed least from the one before; that change
// is the estimate. h may be negative or 0.
DerivResult differentiate(double x0, double h, Probe& f);

}  // namespace tav
