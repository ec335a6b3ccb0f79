#pragma once
#include <cstddef>

namespace tav::special {

// c[0] + c[1] t + ... + c[N-1] t^(N-1) by Horner's rule from the highest
// term, the running value rounded to double at every step.
template <std::size_t N>
double horner(const double (&c)[N], double t)
{
    double s = 0;
    for (std::size_t i = N; i-- > 0;) s = c[i] + s * t;
    return s;
}

}  // namespace tav::special
