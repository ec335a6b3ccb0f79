#include "special/comb_growth.h"

#include <cmath>
#include <numbers>

namespace tav::special {
namespace {

// ln Γ(x + a) - ln Γ(x) for x of some thousands or more, from Stirling's
// series, with the parts of size x cancelled before they are formed.
long double log_gamma_ratio(long double x, long double a)
{
    const long double y = x + a;
    return a * std::log(x) + (y - 0.5L) * std::log1p(a / x) - a + (1 / (12 * y) - 1 / (12 * x)) -
           (1 / (360 * y * y * y) - 1 / (360 * x * x * x));
}

// The logarithm of the growth from factor `from` to factor `to`: the sum of
// ln(1 + a/j) for j = from + 1 .. to, which is
// ln Γ(to + 1 + a) - ln Γ(to + 1) - (ln Γ(from + 1 + a) - ln Γ(from + 1)).
long double log_growth(long double a, long double from, long double to)
{
    if (to <= from) return 0;
    return log_gamma_ratio(to + 1, a) - log_gamma_ratio(from + 1, a);
}

}  // namespace

// The product is followed through its logarithm: rounding changes each
// stored product by less than 2^-53 of itself, so that the logarithm names
// the very factor where the loop leaves the range, at every size the loop
// can be run to. A stored product r becomes r(1 + a/j) only
// while r·a/j is at least half the spacing of the doubles at r, 2^-52 r at
// the bottom of a binade: a product that reaches the topmost binade
// [2^1023, 2^1024) only after factor a·2^53 stays at 2^1023 for good. Inside
// that binade the spacing is fixed and the product grows faster than j
// (a > 1 there), so once it is in, it goes on to leave the range; beyond
// factor a·2^54 no product grows at all. Only for n between about -22 and
// -18, with counts from 2^53 on, could the rounding of so many products
// tip the balance; there the exact product decides.
bool comb_product_leaves_range(double magnitude, double a, double done, double count)
{
    constexpr long double kLn2 = std::numbers::ln2_v<long double>;
    const long double start = std::log(static_cast<long double>(magnitude));
    auto reached = [&](long double by) { return start + log_growth(a, done, std::fmin(by, count)); };
    return reached(a * 0x1p53L) >= 1023 * kLn2 && reached(a * 0x1p54L) >= 1024 * kLn2;
}

}  // namespace tav::special
