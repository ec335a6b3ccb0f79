#pragma once

namespace tav {

// The expression under study as a function of its unknown: `at(x)` binds the
// unknown to x and returns the expression's value rounded to double.
class Probe {
public:
    virtual double at(double x) = 0;

protected:
    ~Probe() = default;
};

}  // namespace tav
