#pragma once
#include <cstddef>

#include "runtime/faults.h"

namespace tav::special {

// c[0] + c[1] t + ... + c[N-1] t^(N-1) by Horner's rule from the highest
// term: each step's product and sum in extended precision, the running value
// stored as a double.
template <std::size_t N>
double horner(const double (&c)[N], double t)
{
    double s = 0;
    for (std::size_t i = N; i-- > 0;) s = to_double(c[i] + static_cast<long double>(s) * t);
    return s;
}

}  // namespace tav::special
