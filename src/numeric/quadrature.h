#pragma once

#include <array>

#include "numeric/probe.h"

namespace tav {

struct QuadResult {
    double result;
    double err_est;
    // How much of the integral fell short of its tolerance: one for every
    // panel taken as it was at the deepest level, plus the share of the
    // interval left when the evaluations ran out. 0 when every panel met it.
    double unmet_tolerance;
};

// Weights of the eight-panel Newton-Cotes rule on nine points, the doubles
// nearest to 3956, 23552, -3712, 41984 and -18160 over 14175. Point j and
// point 8 - j share weight j; the middle point has the last one.
inline constexpr std::array<double, 5> kNewtonCotesWeights{
    0x1.1dc7e7df33feap-2, 0x1.a959297bd6515p+0, -0x1.0c2783e45506cp-2, 0x1.7b1d623128c2ep+1,
    -0x1.47f80db9bf2a3p+0};

// Integral of f over [a, b] (a <= b) by adaptive bisection, each panel taken
// with the Newton-Cotes rule on 17 points and checked against its two
// halves. Fewer than 5000 evaluations, none at the same abscissa twice.
QuadResult integrate(double a, double b, double abs_err, double rel_err, Probe& f);

}  // namespace tav
