#include "special/factorial.h"

#include <cmath>
#include <limits>

#include "eval/faults.h"
#include "eval/mathlib.h"

namespace tav::special {
namespace {

constexpr double kFactorialLimit = 0x1.55p+7;  // 170.5
// Beyond this a double loop counter no longer advances.
constexpr double kCountLimit = 0x1p53;
constexpr double kPollInterval = 0x1p20;

double overflow_checked(double product)
{
    if (std::isinf(product)) floating_point_fault("Overflow");
    return product;
}

bool is_whole_non_negative(double x)
{
    return x >= 0 && std::floor(x) == x;
}

// The running product of COMB has become zero after factor `done`; every
// remaining factor (m - i) / i with i > m is negative and flips the sign of
// the zero, so the final zero is known without running the loop on.
double comb_zero_result(double zero, double m, double done, double count)
{
    double flips = count - std::fmax(done, std::floor(m));
    bool odd = flips > 0 && std::fmod(flips, 2.0) == 1;
    return odd ? -zero : zero;
}

}  // namespace

double factorial(double x, MessageSink& err)
{
    if (std::isnan(x)) return x;
    if (x < 0) {
        double r = factorial(-x, err);
        err.write("factorial: DOMAIN error\n");
        return r;
    }
    if (x >= kFactorialLimit) {
        err.write("factorial: OVERFLOW error\n");
        return math::kLargest;
    }
    double n = math::round_half_away(x);
    double r = 1;
    for (double i = 2; i <= n; ++i) r = i * r;
    return r;
}

// A count the loop cannot finish (2^53 or more factors, the counter would
// stop advancing) yields a not-a-number, unless n is a non-negative whole
// number: then the product reaches zero, or overflows, within the first
// few thousand factors.
double comb(double n, double k, MessageSink&)
{
    if (std::isnan(n) || std::isnan(k)) return n + k;
    double count = math::round_half_away(k);
    if (count < 0) return 0;
    if (count >= kCountLimit && !is_whole_non_negative(n))
        return std::numeric_limits<double>::quiet_NaN();
    double m = n + 1;
    double r = 1;
    for (double i = 1; i <= count; ++i) {
        if (std::fmod(i, kPollInterval) == 0) poll_interrupt();  // may run for hours
        double factor = (m - i) / i;
        r = overflow_checked(factor * r);
        if (r == 0) return comb_zero_result(r, m, i, count);
    }
    return r;
}

double perm(double n, double k, MessageSink& err)
{
    if (std::isnan(n) || std::isnan(k)) return n + k;
    double count = math::round_half_away(k);
    double top = math::round_half_away(n);
    if (top < count || top < 0 || count < 0) {
        err.write("perm: DOMAIN error\n");
        return 0;
    }
    double r = 1;
    for (double i = 1; i <= count; ++i) {
        r = overflow_checked(r * top);
        top = top - 1;
    }
    return r;
}

}  // namespace tav::special
