#include "numeric/derivative.h"

#include <array>
#include <cmath>

#include "runtime/constants.h"
#include "runtime/faults.h"

namespace tav {

namespace {

constexpr int kRows = 11;
constexpr int kRowIfNoneIsBelowLargest = 5;

// Row i: column 0 the change of the diagonal entry, column 1 the central
// difference, column j + 1 its j-th extrapolation. Row 0 only has the
// diagonal entry 0 that row 1 is compared with; no other entry is read
// before it is written.
using Table = std::array<std::array<double, kRows + 1>, kRows + 1>;

// What the j-th extrapolation divides by: 4^j - 1, for j = 1 to 10; exact
// in extended precision, as the running product of fours it replaces.
constexpr auto kExtrapolationDivisors = [] {
    std::array<long double, kRows> divisors{};
    long double factor = 4;
    for (int j = 1; j < kRows; ++j) {
        divisors[j] = factor - 1;
        factor *= 4;
    }
    return divisors;
}();

double central_difference(double x0, double h, Probe& f)
{
    const double above = f.at(to_double(static_cast<long double>(x0) + h));
    const double below = f.at(to_double(static_cast<long double>(x0) - h));
    return to_double((static_cast<long double>(above) - below) / (2 * static_cast<long double>(h)));
}

void extrapolate_row(Table& t, int i)
{
    for (int j = 1; j < i; ++j) {
        const long double improvement =
            (static_cast<long double>(t[i][j]) - t[i - 1][j]) / kExtrapolationDivisors[j];
        t[i][j + 1] = to_double(improvement + t[i][j]);
    }
    t[i][0] = to_double(std::fabs(static_cast<long double>(t[i][i]) - t[i - 1][i - 1]));
}

struct Choice {
    int row;
    double change;
};

// Of equal changes the earliest row wins.
Choice smallest_change(const Table& t)
{
    Choice best{kRowIfNoneIsBelowLargest, kLargest};
    for (int i = 1; i <= kRows; ++i)
        if (t[i][0] < best.change) best = {i, t[i][0]};
    return best;
}

}  // namespace

DerivResult differentiate(double x0, double h, Probe& f)
{
    if (h == 0) h = kFallbackDerivativeStep;
    Table t;
    t[0][0] = 0;
    for (int i = 1; i <= kRows; ++i) {
        t[i][1] = central_difference(x0, h, f);
        extrapolate_row(t, i);
        h = to_double(h * 0.5L);  // exact: a multiplication is quicker than the division
    }
    const Choice best = smallest_change(t);
    return {t[best.row][best.row], best.change};
}

}  // namespace tav
