#pragma once
// The three numerical commands written a second time: the root finder, the
// adaptive quadrature and the differentiator, each over a function of the
// unknown that returns the expression's value rounded to double.

#include <functional>
#include <string>

namespace reference {

using Probe = std::function<double(double)>;

struct SolveOutcome {
    double value;         // the statement's value
    double unknown;       // what the unknown holds afterwards
    std::string lines;    // the messages the search prints
};

struct QuadOutcome {
    double value;
    double err_est;
    bool warning;
};

struct DerivOutcome {
    double value;
    double err_est;
};

SolveOutcome solve(double lo, double hi, const Probe& f);
QuadOutcome quad(double lo, double hi, const Probe& f);
DerivOutcome deriv(double x0, double h, const Probe& f);

}  // namespace reference
